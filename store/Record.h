#pragma once
// One movie, member for member as the table Video holds it.

#include "platform/framework/CString.h"

class CMovieRecord {
  public:
    CMovieRecord();
    CMovieRecord(const CMovieRecord& rec);
    CMovieRecord& operator=(const CMovieRecord& rec) = default;
    ~CMovieRecord();

    CString m_strTitle;
    CString m_strDesc;
    int m_nHour;
    int m_nMinute;
    float m_fRating;
};
