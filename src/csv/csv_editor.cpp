#include "csv/csv_editor.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>  // environ, the editor's environment: this one's

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "text/shown.h"

std::string chosen_editor() {
  for (const char* name : {"VISUAL", "EDITOR"})
    if (const char* editor = std::getenv(name); editor && *editor) return editor;
  return "vi";
}

namespace {

// The signals the editor gets as a program started from the shell does:
// with their default actions (this command ignores SIGPIPE), none blocked.
struct EditorSignals {
  posix_spawnattr_t attributes;
  EditorSignals() {
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~EditorSignals() { posix_spawnattr_destroy(&attributes); }
  EditorSignals(const EditorSignals&) = delete;
  EditorSignals& operator=(const EditorSignals&) = delete;
};

// Ctrl-C and Ctrl-\ reach every process of the terminal's foreground group:
// while the editor runs they are its keys, and do not end this command.
struct KeysLeftToTheEditor {
  struct sigaction interrupt {
  }, quit{};
  KeysLeftToTheEditor() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt);
    sigaction(SIGQUIT, &ignore, &quit);
  }
  ~KeysLeftToTheEditor() {
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGQUIT, &quit, nullptr);
  }
  KeysLeftToTheEditor(const KeysLeftToTheEditor&) = delete;
  KeysLeftToTheEditor& operator=(const KeysLeftToTheEditor&) = delete;
};

}  // namespace

Status run_editor(const std::string& editor, const std::string& file) {
  const std::string said = "the editor '" + escaped(editor) + "'";
  // As git runs it: the command, then the file as its last argument.
  std::string script = editor + " \"$@\"";
  std::string shell = "sh", dash_c = "-c", name = editor, path = file;
  char* argv[] = {shell.data(), dash_c.data(), script.data(), name.data(), path.data(), nullptr};
  const EditorSignals signals;
  const KeysLeftToTheEditor keys;
  pid_t pid = 0;
  if (int error = posix_spawn(&pid, "/bin/sh", nullptr, &signals.attributes, argv, environ);
      error != 0)
    return Status::invalid(said + " could not be started: " + std::strerror(error));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return Status::invalid(said + " could not be waited for");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status))
    return Status::invalid(said + " exited with status " + std::to_string(WEXITSTATUS(status)));
  return Status::invalid(said + " was ended by signal " + std::to_string(WTERMSIG(status)) +
                         " (SIG" + sigabbrev_np(WTERMSIG(status)) + ")");
}
