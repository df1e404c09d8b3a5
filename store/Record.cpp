#include "store/Record.h"

CMovieRecord::CMovieRecord() : m_nHour(0), m_nMinute(0), m_fRating(0.0f) {}

CMovieRecord::CMovieRecord(const CMovieRecord& rec)
    : m_strTitle(rec.m_strTitle),
      m_strDesc(rec.m_strDesc),
      m_nHour(rec.m_nHour),
      m_nMinute(rec.m_nMinute),
      m_fRating(rec.m_fRating) {}

// The members go in reverse order: the description, then the title.
CMovieRecord::~CMovieRecord() {}
