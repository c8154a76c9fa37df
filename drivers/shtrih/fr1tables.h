#ifndef FR1TABLES_H
#define FR1TABLES_H

#include "common/p_abstract_fr.h"

// The device vocabulary of Shtrih-family registers, as constant rows that the
// driver walks once in its constructor: the error code of every answer, and
// the mode and sub-mode of the short state. Texts are marked for translation
// in the context "Fr1" and translated when they are put into the driver's
// maps.

struct Fr1ModeRow
{
    int mode;
    int variant;
    const char *text;
};

extern const P_Abstract_FR::ErrorRow Fr1ErrorRows[];
extern const int Fr1ErrorRowCount;

extern const Fr1ModeRow Fr1ModeRows[];
extern const int Fr1ModeRowCount;

#endif // FR1TABLES_H
