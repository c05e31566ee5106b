#pragma once

// Draws the menu and returns the accepted choice, '1'..'8'.
int main_menu();

// The program's one loop: runs the chosen screens until choice 8, then leaves
// a blank screen with the cursor shown at the top left.
void run_program();
