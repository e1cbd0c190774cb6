#pragma once

#include <QString>

#include <functional>

// The texts of the payment register import that the user reads (the window's messages, the readers' and the
// store's errors), by key, in the interface language. The register window's section of the interface
// dictionary translates them; a key the dictionary lacks reads in Russian, the program's own language. The
// language is the process's: the register window loads it whenever it opens, and until then every text is
// Russian.
QString RegisterText(const char *key);
// The Russian text of a key whatever the interface language: the lines the register window itself lists, which
// stay in the window's language.
QString RussianRegisterText(const char *key);

// Takes every text the dictionary holds: it answers a key's translation, or the key itself when it has none. An
// empty dictionary gives the Russian texts back.
void LoadRegisterTexts(const std::function<QString(const QString &key)> &dictionary);
