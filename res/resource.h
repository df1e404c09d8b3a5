#pragma once
// Resource ids. Control ids are per template: 1009 and 1010 name different controls on
// the View Movies and Add Movie pages.

#define IDR_MAINFRAME 128

#define IDD_VIEW_PAGE 101
#define IDD_OVERVIEW_PAGE 103
#define IDD_ADD_PAGE 104

// The static texts no code addresses.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Overview (103).
#define IDC_MOVIE_LIST 1000

// View Movies (101).
#define IDC_VIEW_RATING 1006
#define IDC_NEXT_MOVIE 1008
#define IDC_PREVIOUS_MOVIE 1009
#define IDC_VIEW_TITLE 1010
#define IDC_VIEW_HOUR 1011
#define IDC_VIEW_MINUTE 1012
#define IDC_VIEW_DESC 1013

// Add Movie (104).
#define IDC_ADD_MOVIE 1001
#define IDC_ADD_DESC 1002
#define IDC_ADD_TITLE 1003
#define IDC_ADD_HOUR 1004
#define IDC_ADD_MINUTE 1007
#define IDC_ADD_RATING 1009
#define IDC_CLEAR_FIELDS 1010
#define IDC_RATING_SPIN 1014
