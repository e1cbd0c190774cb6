#pragma once

#include <QString>

// Report templates live in two folders. The program's own lie in the template folder beside the program, which
// a build or an installation fills and may fill again at any time; an operator's edited ones lie in "fr_forms" of
// the user's data folder (the "uh/" variants in "uh/" beside them), which only the designer writes. A template is
// read from the operator's folder first, so that an edit outlives every build and update of the program.

// The operator's template folder, with a trailing "/".
QString UserTemplateFolder();

// The file the template `name` ("Receipt.frf", "uh/Receipt.frf") is read from: the operator's copy when there is
// one, else the file of `shippedFolder` (given with or without its trailing "/").
QString FindTemplateFile(const QString &shippedFolder, const QString &name);

// Where a template read from `path` is saved: one of `shippedFolder` under its name in the operator's folder, any
// other file (the operator's own included) where it is.
QString TemplateSaveFile(const QString &shippedFolder, const QString &path);

// The folder of the shipped templates, as the program last named it for the designer (empty before): the designer
// saves none of its templates there.
QString ShippedTemplateFolder();
void SetShippedTemplateFolder(const QString &folder);
