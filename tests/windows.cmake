# The Windows build's tests, run under Wine (scripts/build-windows.sh --test):
# the unit tests that need no pseudo-terminal and no POSIX process calls
# (fork, signals, resource limits), built from the same sources as on Linux,
# and the Win32 platform layer's own tests. A few test cases are left out
# (SKIP) because they need what only the Linux machine has:
#   Info-ZIP's zip and unzip, which the league fixture runs through the
#   shell to make and look into archives, and HTML Tidy;
#   file names Windows does not allow (quotes, '>' and the like, which the
#   shell-character tests use).
set(_tw_info_zip
    OutboundTest.OutboundRunPacksWaitingMessagesIntoOneArchivePerDestination
    OutboundTest.DestinationsFollowPartnersAndTheWagonWheel
    OutboundTest.CoordinatorMaintenancePackageCarriesLeagueFileAndOwnPlayersOnly
    OutboundTest.MemberPackageCarriesPlayInfoButNeverTheLeagueFile
    OutboundTest.TwoPackagesInOneHundredthBothReachTheMember
    OutboundTest.ShellCharactersInTheLeagueIdAreJustNames
    OutboundTest.CopyPackageFileCopiesSmallAndLargeFiles
    InboundTest.CoordinatorPackageIsAppliedWithItsLeagueFile
    InboundTest.PackagesOfOtherMembersLeaveTheDataDirectoryAlone
    InboundTest.SenderIsTheMemberWithTheWholeAddress
    InboundTest.NotAZipIsQuarantinedAndTheNextOneRuns
    InboundTest.PackageWithoutSenderIsQuarantined
    InboundTest.InboundFolderWithShellCharactersIsJustAName
    InboundTest.ResetMarkerFromTheCoordinatorEndsTheTournament
    InboundTest.PassedOnNeverBackToItsMaker
    ResetTest.CoordinatorSendsTheMarkerThenResets
    ResetTest.CoordinatorResetOrderAloneCarriesItsMaker
    ClashNamesTest.EachPackageIsAppliedOnceAndItsMessageArrivesOnce)

tw_add_test(core_test SOURCES core/record_text_test.cpp LIBS tw_core tw_doorlib_testing)
tw_add_test(core_league_file_test SOURCES core/league_config_test.cpp LIBS tw_core tw_doorlib_testing)
tw_add_test(app_tests SOURCES door/modes_test.cpp door/config_editor_test.cpp LIBS tw_appcore tw_doorlib_testing)
tw_add_test(doorlib_test SOURCES doorlib/colour_format_test.cpp doorlib/input_test.cpp doorlib/dropfile_test.cpp
            LIBS tw_doorlib_testing)
tw_add_test(widgets_tests SOURCES doorlib/popup_menu_test.cpp doorlib/multiline_edit_test.cpp
            LIBS tw_doorlib tw_doorlib_testing)

add_library(tw_game_test_fixtures STATIC game/fixtures.cpp)
target_include_directories(tw_game_test_fixtures PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/game)
target_link_libraries(tw_game_test_fixtures PUBLIC tw_game tw_doorlib_testing tw_test_support GTest::gtest)
tw_add_test(game_rules_test SOURCES game/rules_test.cpp LIBS tw_game_test_fixtures)
tw_add_test(game_deal_test SOURCES game/deal_test.cpp LIBS tw_game_test_fixtures)
tw_add_test(game_loop_test SOURCES game/loop_test.cpp LIBS tw_game_test_fixtures)
tw_add_test(game_text_board_test SOURCES game/text_board_test.cpp LIBS tw_game_test_fixtures)

tw_add_test(messages_tests
  SOURCES messages/records_test.cpp messages/quote_test.cpp messages/line_editor_test.cpp
          messages/editor_aids_test.cpp messages/send_test.cpp messages/read_test.cpp
  LIBS tw_messages tw_doorlib_testing)

tw_add_test(players_record_test SOURCES players/record_file_test.cpp players/roster_order_test.cpp
            LIBS tw_players tw_doorlib_testing)
tw_add_test(players_join_test SOURCES players/join_test.cpp LIBS tw_players tw_doorlib_testing)
tw_add_test(players_listings_test SOURCES players/listings_test.cpp LIBS tw_players tw_doorlib_testing)
tw_add_test(players_bulletins_test SOURCES players/bulletins_test.cpp LIBS tw_players tw_doorlib_testing)
tw_add_test(players_tournament_test SOURCES players/tournament_test.cpp LIBS tw_players tw_doorlib_testing)
find_package(nlohmann_json 3 REQUIRED)
tw_add_test(players_web_standings_test SOURCES players/web_standings_test.cpp
            LIBS tw_players tw_doorlib_testing nlohmann_json::nlohmann_json
            SKIP WebStandings.PageIsValidHtml5AndSaysWhatTheAscBulletinsSay
                 WebStandings.ATournamentWithoutPlayersOrLeague
                 WebStandings.TheTitleNamesTheBbsAndTimesCarryTheirZone)

# League packages with the real archivers (PKZIP.EXE and PKUNZIP.EXE beside the tests).
add_library(tw_league_test_fixture STATIC league/league_fixture.cpp)
target_link_libraries(tw_league_test_fixture PUBLIC tw_league tw_doorlib_testing tw_test_support GTest::gtest
                      PRIVATE PkgConfig::LIBZIP)
tw_add_test(league_outbound_test SOURCES league/outbound_test.cpp LIBS tw_league_test_fixture SKIP ${_tw_info_zip})
tw_add_test(league_routing_test SOURCES league/routing_test.cpp LIBS tw_league_test_fixture)
tw_add_test(league_inbound_test SOURCES league/inbound_test.cpp LIBS tw_league_test_fixture PkgConfig::LIBZIP
            SKIP ${_tw_info_zip})
tw_add_test(league_reset_test SOURCES league/reset_test.cpp LIBS tw_league_test_fixture SKIP ${_tw_info_zip})
tw_add_test(league_inbound_names_test SOURCES league/inbound_names_test.cpp LIBS tw_league_test_fixture
            SKIP ${_tw_info_zip})
tw_add_test(league_bso_test SOURCES league/bso_test.cpp LIBS tw_league_test_fixture)
foreach(t league_outbound_test league_inbound_test league_reset_test league_inbound_names_test league_bso_test)
  add_dependencies(${t} tw_pkzip tw_pkunzip)
endforeach()

tw_add_test(artlib_tests SOURCES tools/artlib/artlib_test.cpp tools/artlib/screens_test.cpp
            LIBS tw_artlib tw_doorlib_testing)
tw_add_test(tools_zip_cli_test SOURCES tools/zip/zipcli_test.cpp LIBS tw_zipcli)

# The Win32 platform layer against the real (Wine's) file system and processes.
add_executable(tw_win32_child platform/win32_child.cpp)
target_link_libraries(tw_win32_child PRIVATE tw_platform)
tw_add_test(platform_win32_test SOURCES platform/win32_test.cpp platform/command_line_test.cpp LIBS tw_platform)
add_dependencies(platform_win32_test tw_win32_child)

# A caller's visit to the real QAX_FC.EXE on pipes, and the caller's socket
# (Winsock) under the door library's telnet handling.
tw_add_test(door_windows_session_test SOURCES door/windows_session_test.cpp doorlib/windows_socket_test.cpp
            LIBS tw_doorlib ws2_32)
add_dependencies(door_windows_session_test QAX_FC)
