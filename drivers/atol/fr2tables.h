#ifndef FR2TABLES_H
#define FR2TABLES_H

#include "common/p_abstract_fr.h"

// The device vocabulary of ATOL-family registers, as constant rows that the
// driver walks once in its constructor. Texts are marked for translation in
// the context "Fr2" and translated when they are put into the driver's maps.

struct Fr2ModelRow
{
    unsigned char code;
    const char *name;
    int charactersPerLine;
};

extern const P_Abstract_FR::ErrorRow Fr2ErrorRows[];
extern const int Fr2ErrorRowCount;

extern const Fr2ModelRow Fr2ModelRows[];
extern const int Fr2ModelRowCount;

#endif // FR2TABLES_H
