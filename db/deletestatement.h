// The delete statements that a transfer archive carries come from outside
// when the archive is loaded, so they are never run as they stand: a
// statement is checked against the one form the archive writer produces and
// rebuilt from its checked parts.
//
//   statement := DELETE FROM <table> [ WHERE condition ]
//   condition := term { ( AND | OR ) term }
//   term      := "(" condition ")" | <column> "=" value
//   value     := 'text' (a quote inside doubled) | number
//   number    := [+|-] digits [ . digits ] [ (e|E) [+|-] digits ]  (or .digits)
//
// Keywords and names compare without regard to case; blanks may stand
// between any two tokens. <table> must be the table the statement belongs
// to, every <column> one of that table's columns, and parentheses nest at
// most 64 deep. Anything else (a second statement, a subquery, another
// operator, a function, a comment) is refused.
#pragma once
#include <vector>

#include "afx/cstring.h"

// TRUE when strStatement has the form above for strTable and columns;
// strRebuilt is then the same statement written anew from its parts: the
// table and column names spelt as given, each text value quoted again with
// its quotes doubled, single blanks between tokens. FALSE otherwise (also
// for a statement holding a NUL character), with the reason in strError.
BOOL RebuildDeleteStatement(const CString& strStatement, const CString& strTable, const std::vector<CString>& columns,
                            CString& strRebuilt, CString& strError);
