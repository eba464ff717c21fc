/*
 * Tests a proposed project name by its characters and its trimmed form.
 */
#include "ui/widget/dialog/project_name_rules.h"

namespace cutloom {

bool containsSpecialCharacters(const QString& name) {
    static const QString forbidden = QStringLiteral("*/|:<>?\"\\");
    for (const QChar c : name)
        if (forbidden.contains(c)) return true;
    return false;
}

// Trimming first refuses "   " and " .. " as well; the caller's own name stays untrimmed.
bool isUsableProjectName(const QString& name) {
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed != QStringLiteral(".") && trimmed != QStringLiteral("..") &&
           !containsSpecialCharacters(name);
}

}  // namespace cutloom
