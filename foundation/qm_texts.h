// Names of the numbered language texts (the lines of a language file's
// [Dynamic] section, numbered by their order). The numbers are fixed by the
// language files, so they are written here once and code uses the names.
// A text joins this list when code starts to use it.
#pragma once

namespace sorvane {

// Entries of a sentinel's popup menu: "<name> help", "<name> refresh".
inline constexpr int kTextHelp = 0;
inline constexpr int kTextRefresh = 1;

// Notices of the speeders.
inline constexpr int kTextNoMedium = 4;  // a drive without a medium

// Unit words of the size and rate texts: twelve texts from here, in the
// order of UnitWords (qm_units.h).
inline constexpr int kTextFirstUnitWord = 24;
inline constexpr int kUnitWordTexts = 12;

// Progress of the start, each followed by a name and "...".
inline constexpr int kTextStartingSentinel = 84;
inline constexpr int kTextPreparingSentinel = 85;
inline constexpr int kTextLoadingSpeeder = 86;

// Captions of the sentinel kinds (menus and designer).
inline constexpr int kTextNoCaption = 119;  // a kind that names none
inline constexpr int kTextDrivesCaption = 120;
inline constexpr int kTextProcessorsCaption = 121;
inline constexpr int kTextMemoryCaption = 122;
inline constexpr int kTextSystemResourcesCaption = 123;
inline constexpr int kTextAudioCaption = 124;
inline constexpr int kTextSystemCaption = 125;
inline constexpr int kTextPingCaption = 126;
inline constexpr int kTextKernelObjectsCaption = 127;
inline constexpr int kTextNetworkTrafficCaption = 128;
inline constexpr int kTextDialUpCaption = 129;
inline constexpr int kTextMailCaption = 130;
inline constexpr int kTextAlarmsCaption = 131;
inline constexpr int kTextFilesAndFoldersCaption = 132;
inline constexpr int kTextDesktopsCaption = 133;
inline constexpr int kTextPerformanceCountersCaption = 134;
inline constexpr int kTextMotherboardCaption = 135;
inline constexpr int kTextProcessesCaption = 136;
inline constexpr int kTextSorvaneCaption = 164;
inline constexpr int kTextIpAddressesCaption = 221;
inline constexpr int kTextAlertsCaption = 222;
inline constexpr int kTextLogsCaption = 223;

// The engine's menu entry that hides or shows every docking window.
inline constexpr int kTextHideAll = 149;
inline constexpr int kTextShowAll = 150;

// The start-up window's steps.
inline constexpr int kTextLoadingKind = 151;  // followed by the kind's name
inline constexpr int kTextStarting = 152;

// The "&screen" menu: failures of a mode switch, the colour-depth submenus
// and the refresh rate of a mode.
inline constexpr int kTextScreenModeFailed = 154;
inline constexpr int kTextScreenModeUnsupported = 155;
inline constexpr int kTextScreenModeNotStored = 156;
inline constexpr int kText16Colors = 157;
inline constexpr int kText256Colors = 158;
inline constexpr int kTextHighColor16 = 159;
inline constexpr int kTextTrueColor24 = 160;
inline constexpr int kTextTrueColor32 = 161;
inline constexpr int kTextDefaultRate = 162;
inline constexpr int kTextHertz = 163;

// Time readouts: a picture that cannot be applied.
inline constexpr int kTextInvalidTimeFormat = 59;

// The system, file-system and sensor readouts.
inline constexpr int kTextNoSensorData = 5;
inline constexpr int kTextOnMains = 6;
inline constexpr int kTextPowerUnknown = 7;
inline constexpr int kTextCharging = 8;
inline constexpr int kTextFirstDeviceName = 9;  // Temperature, Voltage, Fan
inline constexpr int kTextFirstDeviceUnit = 13;  // °C, V, rpm
inline constexpr int kTextItems = 37;
inline constexpr int kTextEmptyingTrash = 38;
inline constexpr int kTextTrashIsEmpty = 40;
inline constexpr int kTextEmptyTrash = 41;
inline constexpr int kTextSizeLimitReached = 42;
inline constexpr int kTextLimitReached = 43;
inline constexpr int kTextNotFound = 44;
inline constexpr int kTextNoDomain = 45;
inline constexpr int kTextError = 47;
inline constexpr int kTextUnknownLayout = 48;

// The mail speeders and their designer pages.
inline constexpr int kTextCheckingMail = 49;
inline constexpr int kTextCheckMailNow = 50;
inline constexpr int kTextMailServer = 64;
inline constexpr int kTextMailPort = 65;
inline constexpr int kTextMailUser = 97;
inline constexpr int kTextMailPassword = 98;
inline constexpr int kTextMailPasswordNote = 99;

inline constexpr int kTextHostFormat = 60;
inline constexpr int kTextLimit = 72;
inline constexpr int kTextEmptyAutomatically = 73;
inline constexpr int kTextUnit = 80;
inline constexpr int kTextMaximum = 81;
inline constexpr int kTextDestination = 88;
inline constexpr int kTextControl = 89;
inline constexpr int kTextPath = 106;
inline constexpr int kTextDevice = 112;
inline constexpr int kTextSensor = 113;
inline constexpr int kTextStatus = 114;
inline constexpr int kTextNotAvailable = 115;
inline constexpr int kTextAvailable = 116;
inline constexpr int kTextUpdateCheck = 182;
inline constexpr int kTextAutosaveEntry = 183;
inline constexpr int kTextAutosave = 184;
inline constexpr int kTextSaving = 185;
inline constexpr int kTextSpeederKind = 198;
inline constexpr int kTextUnits = 199;
inline constexpr int kTextCelsius = 200;
inline constexpr int kTextEmptyTrashQuestion = 226;

// Readouts of what this machine lacks.
inline constexpr int kTextNoSwap = 224;
inline constexpr int kTextNotSupported = 225;

// The traffic readouts: the dial-up link's notice and the page's bit rates.
inline constexpr int kTextOffline = 46;
inline constexpr int kTextShowBits = 63;

// The update readout: its five schedule entries from 165 on, the path of the
// version document, its outcomes and its page's label.
inline constexpr int kTextFirstCheckEntry = 165;
inline constexpr int kTextVersionDocument = 170;
inline constexpr int kTextNewVersion = 171;
inline constexpr int kTextLatestRelease = 172;
inline constexpr int kTextOwnVersionUnknown = 173;
inline constexpr int kTextUpdateCheckFailed = 174;
inline constexpr int kTextCheckingVersion = 175;
inline constexpr int kTextCheckWhen = 176;

// The designer: the tray list's entries, the status of a selection of
// several nodes, the element types (140 to 147 in the order of _wdestype,
// then the grid at 202).
inline constexpr int kTextLeftBar = 137;
inline constexpr int kTextRightBar = 138;
inline constexpr int kTextSpeedersSelected = 139;
inline constexpr int kTextFirstElement = 140;
inline constexpr int kTextNoTrayIcon = 148;
inline constexpr int kTextGaugeGrid = 202;

// The processor speeder's designer page: seven captions from here (chip,
// clock, family, model, stepping, type, vendor).
inline constexpr int kTextFirstCpuCaption = 214;

// Desks: the current desk's button text, the pages of the Desktop sentinel
// and of its desk speeders (eight colour element names from 204 on, in the
// order of the desk button's colours).
inline constexpr int kTextActiveDesk = 53;
inline constexpr int kTextDeskHotkey = 74;
inline constexpr int kTextDeskName = 107;
inline constexpr int kTextStickyWindows = 108;
inline constexpr int kTextDeskColor = 203;
inline constexpr int kTextFirstDeskElement = 204;
// The process readouts: a named process that is not running, the popup
// entry that ends the shown process, and their pages' captions.
inline constexpr int kTextNotRunning = 56;
inline constexpr int kTextTerminateProcess = 57;
inline constexpr int kTextProcessLimit = 82;
inline constexpr int kTextLeaveOutSorvane = 83;
inline constexpr int kTextShowTopProcesses = 117;
inline constexpr int kTextResource = 118;
// The process menu's error box, followed by the system's error text.
inline constexpr int kTextProcessNotChanged = 197;
// Alarms: the readout, its page and the Alarm sentinel's page.
inline constexpr int kTextInvalidAlarmFormat = 51;
inline constexpr int kTextAlarmCaption = 52;  // caption of the alarm's message window
inline constexpr int kTextFormatLabel = 58;
inline constexpr int kTextBuzzLabel = 66;
inline constexpr int kTextExecuteLabel = 67;
inline constexpr int kTextBuzzMessage = 68;  // then 69 run a program, 70 open a file
inline constexpr int kTextAlarmMessageLabel = 71;
inline constexpr int kTextAlarmNameLabel = 100;
inline constexpr int kTextAlarmAtLabel = 101;
inline constexpr int kTextAlarmNow = 102;  // then 103 +10 minutes, 104 +1 hour
inline constexpr int kTextAlarmNameTaken = 105;

// Freeing memory: the menu item and the RAM readout's page.
inline constexpr int kTextFreeRam = 2;
inline constexpr int kTextFreeRamUpTo = 87;

// Performance counters: the counter readout, its page and the counter tree.
inline constexpr int kTextCounterWaiting = 54;
inline constexpr int kTextCounterNotFound = 55;
inline constexpr int kTextCounterScale = 75;  // then 76 precision, 77 suffix, 78 limit
inline constexpr int kTextCounterHex = 79;
inline constexpr int kTextCounterReading = 109;
inline constexpr int kTextCounterChoose = 110;
inline constexpr int kTextCounterHelp = 111;

// Ping: the speeders' states, their menu entry and the designer pages.
inline constexpr int kTextPingAgain = 3;
inline constexpr int kTextPinging = 16;
inline constexpr int kTextPingTimeout = 17;
inline constexpr int kTextMilliseconds = 18;
inline constexpr int kTextPingNoNetwork = 19;
inline constexpr int kTextPingNoIcmp = 20;
inline constexpr int kTextPingIcmpFailed = 21;
inline constexpr int kTextPingUnknownHost = 22;
inline constexpr int kTextPingGeneralError = 23;
inline constexpr int kTextPingHost = 90;
inline constexpr int kTextPingLag = 91;
inline constexpr int kTextPingShowAddress = 92;
inline constexpr int kTextPingFirstMethod = 93;  // then 94 TCP, 95 HTTP
inline constexpr int kTextPingMethod = 96;
inline constexpr int kTextPingPort = 212;
inline constexpr int kTextPingReply = 213;

} // namespace sorvane
