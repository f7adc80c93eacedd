#pragma once
// Resource ids shared by veltrane.rc and the windows.
#define IDI_VELTRANE 1
#define IDB_START 101
#define IDB_SETUP 102
#define IDB_CLEAR 103
