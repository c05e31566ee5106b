# The unit tests that take longest, given their cost once gtest has listed
# them, so that ctest starts them first and the rest run beside them.
foreach(test
    ArrangementKillTest.KilledAtAnyMomentTheNextOpenerFinishesIt
    SortEngineKillTest.KilledAtAnyMomentLosesNothing
    SortEngineKillTest.KilledInPlaceTheNextOpenerFinishesTheSort
    CsvCommandsKillTest.KilledAtAnyMomentLeavesTheDatabaseWhole)
  foreach(crash PowerCut PowerCutEveryNameKept PowerCutSyncedFilesNamesKept MixedPowerCut1
          MixedPowerCut2 Killed)
    set_tests_properties(EveryCrash/${test}/${crash} PROPERTIES COST 20)
  endforeach()
endforeach()
set_tests_properties(RecordLockTest.AScreenWaitsForAnotherCopysLockThenSaysInUse PROPERTIES COST 20)
set_tests_properties(EveryJournal/SettlingFaultTest.FaultsWhileASettlingLeaveTheDatabaseWhole/LinkedSort
  PROPERTIES COST 20)
