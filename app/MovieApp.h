#pragma once
// The application object: it runs the main sheet and holds the current-movie index the
// pages share.

#include "platform/framework/Afx.h"

class CMovieApp : public CWinApp {
  public:
    CMovieApp();
    virtual ~CMovieApp();

    BOOL InitInstance() override;

    // Zero-based row of the current movie in the table's row order; -1 means none.
    int m_nCurrentMovie;

  protected:
    DECLARE_MESSAGE_MAP()
};

extern CMovieApp theApp;
