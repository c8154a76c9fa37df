#ifndef SHTRIHTABLES_H
#define SHTRIHTABLES_H

// The texts a Shtrih-family register's numbers stand for: the error code of
// every answer, and the mode and sub-mode of its short state. Fr1 copies
// them into its own maps when it is made.

struct ShtrihErrorText
{
    int code;
    const char *text; // UTF-8
};

struct ShtrihModeText
{
    int mode;
    int variant;
    const char *text; // UTF-8
};

extern const ShtrihErrorText ShtrihErrorTexts[];
extern const int ShtrihErrorTextCount;

extern const ShtrihModeText ShtrihModeTexts[];
extern const int ShtrihModeTextCount;

#endif // SHTRIHTABLES_H
