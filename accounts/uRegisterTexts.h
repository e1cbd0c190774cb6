#pragma once

#include <QString>

// The texts of the payment register import that the user reads (the window's messages, the readers' and the
// store's errors), by key, in the interface language. The section "frmExternalPayments" of the interface
// dictionary translates them; a key the dictionary lacks reads in Russian, the program's own language. The
// language is the process's: the register window loads it whenever it opens, and until then every text is
// Russian.
QString RegisterText(const char *key);

// Reads the section of the dictionary file; an empty name, or a file without the section, gives the Russian
// texts back.
void LoadRegisterTexts(const QString &dictionaryFileName);
