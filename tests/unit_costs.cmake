# The unit tests that take longest, given their cost once gtest has listed
# them, so that ctest starts them first and the rest run beside them.
foreach(test
    ArrangementTest.KilledAtAnyMomentTheNextOpenerFinishesIt
    SortEngineTest.KilledAtAnyMomentLosesNothing
    SortEngineTest.KilledInPlaceTheNextOpenerFinishesTheSort
    CsvCommandsTest.KilledAtAnyMomentLeavesTheDatabaseWhole
    RecordLockTest.AWriterWaitsForAReaderThenSaysInUse
    RecordLockTest.AReaderWaitsForAWriterThenSaysInUse
    CsvCommandsTest.AHeldLockRefuses)
  set_tests_properties(${test} PROPERTIES COST 20)
endforeach()
