/*
 * Makes the application start at login by keeping a desktop entry in the user's autostart folder,
 * and tells from that file whether it will. Registering writes the executable's path through
 * execValue(); status() reads it back through parseExec() and compares it with the current path,
 * so the two must stay exact inverses. No state is cached: each query looks at the disk again, and
 * edits made by the user or the desktop count at once.
 */
#include "Platform/LoginItem.h"

#include "Support/WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace {

constexpr char desktopFileName[] = "org.corvilant.Corvilant.desktop";

// The keys of the [Desktop Entry] group, values still string-escaped.
QHash<QString, QString> readDesktopEntry(const QString& path) {
    QHash<QString, QString> entries;
    QFile file(path);
    // An unreadable file gives an empty map; status() then finds no Exec value and reports
    // notRegistered.
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header switches collection off, so the Exec of a [Desktop Action
            // ...] group is not mistaken for the main one.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them.
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!entries.contains(key)) // the first of duplicate keys counts
            entries.insert(key, line.mid(eq + 1).trimmed());
    }
    return entries;
}

// The "string" value rules: \s \n \t \r \\.
QString unescapeString(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(u' ');
            break;
        case 'n':
            out.append(u'\n');
            break;
        case 't':
            out.append(u'\t');
            break;
        case 'r':
            out.append(u'\r');
            break;
        case '\\':
            out.append(u'\\');
            break;
        default:
            // An unknown escape keeps both characters, so \" or \$ in a hand-written Exec line
            // reaches parseExec() intact.
            out.append(c).append(next);
            break;
        }
    }
    return out;
}

// Spaces are not turned into \s, and readDesktopEntry() trims values, so outer spaces would be
// lost; an Exec value starts and ends with a quote and is not affected.
QString escapeString(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out.append(QLatin1String("\\\\"));
            break;
        case '\n':
            out.append(QLatin1String("\\n"));
            break;
        case '\t':
            out.append(QLatin1String("\\t"));
            break;
        case '\r':
            out.append(QLatin1String("\\r"));
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

// A missing key reads as an empty string, which is not "false", so an entry without the switch
// counts as switched on.
bool isFalse(const QString& value) {
    return value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

} // namespace

LoginItem& LoginItem::mainApp() {
    static XdgAutostartLoginItem item;
    return item;
}

// Empty strings stand for the defaults, which are looked up on use rather than here; the
// executable's default needs a running QCoreApplication.
XdgAutostartLoginItem::XdgAutostartLoginItem(QString configHome, QString executable)
    : m_configHome(std::move(configHome)), m_executable(std::move(executable)) {}

QString XdgAutostartLoginItem::filePath() const {
    const QString home = m_configHome.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             : m_configHome;
    return home + QStringLiteral("/autostart/") + QLatin1String(desktopFileName);
}

QString XdgAutostartLoginItem::executable() const {
    return m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
}

// The program is checked before the file, so a missing executable gives notFound even when an
// entry exists.
LoginItemStatus XdgAutostartLoginItem::status() const {
    const QString program = executable();
    if (program.isEmpty() || !QFileInfo(program).isFile())
        return LoginItemStatus::notFound;
    if (!QFileInfo::exists(filePath()))
        return LoginItemStatus::notRegistered;
    const QHash<QString, QString> entry = readDesktopEntry(filePath());
    if (isFalse(entry.value(QStringLiteral("X-GNOME-Autostart-enabled"))) ||
        entry.value(QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return LoginItemStatus::notRegistered;
    // Only the first argument matters, and it is compared as text: a bare program name or a path
    // through a link does not match.
    const auto arguments = parseExec(entry.value(QStringLiteral("Exec")));
    // A file left by another copy of the application does not start this one.
    if (!arguments || arguments->isEmpty() || arguments->first() != program)
        return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}

// Replaces an existing entry, so one that was hidden, switched off or left by another copy becomes
// active for this executable. `error` may be null.
bool XdgAutostartLoginItem::registerApp(QString* error) {
    const QString program = executable();
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        if (error)
            *error = QStringLiteral("The application's executable could not be found.");
        return false;
    }
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("Could not create the folder %1.").arg(QFileInfo(path).absolutePath());
        return false;
    }
    const QString content = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=Corvilant\n"
                                           "Exec=%1\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n")
                                .arg(execValue({program}));
    return WholeFile::write(path, content.toUtf8(), error) == WholeFile::Result::written;
}

// Removes the entry without looking at which executable it names. Having nothing to remove counts
// as a failure.
bool XdgAutostartLoginItem::unregisterApp(QString* error) {
    QFile file(filePath());
    if (!file.exists()) {
        if (error)
            *error = QStringLiteral("The application is not registered as a login item.");
        return false;
    }
    if (!file.remove()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Escapes in two layers, first for the quoted argument, then for the string value. The path
// /opt/50%$x becomes "/opt/50%%\$x" and is written as "/opt/50%%\\$x".
QString XdgAutostartLoginItem::execValue(const QStringList& arguments) {
    QStringList quoted;
    for (const QString& argument : arguments) {
        // Every argument is quoted: always allowed, and no reserved character
        // can slip through.
        QString q = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                q.append(u'\\');
            if (c == u'%')
                q.append(u'%'); // a literal percent, not a field code
            q.append(c);
        }
        q.append(u'"');
        quoted.append(q);
    }
    // The string rules apply on top, so a backslash is written four times.
    return escapeString(quoted.join(u' '));
}

// Undoes the layers of execValue() in reverse order: string escapes first, then quotes and percent
// signs. An empty value gives an empty list, while an unclosed quote gives nothing.
std::optional<QStringList> XdgAutostartLoginItem::parseExec(const QString& value) {
    const QString text = unescapeString(value);
    QStringList arguments;
    QString current;
    bool inArgument = false, inQuotes = false, quoted = false;
    // A lone field code such as %U expands to no argument at all.
    const auto finish = [&] {
        // `quoted` keeps an explicit "" as an empty argument. Between arguments `inArgument` is
        // false, so a run of blanks adds none.
        if (inArgument && (quoted || !current.isEmpty()))
            arguments.append(current);
        current.clear();
        inArgument = quoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'"') {
                // The argument goes on after the closing quote: "a"b is the single argument ab.
                inQuotes = false;
            } else if (c == u'\\' && i + 1 < text.size() && QStringView(u"\"`$\\").contains(text.at(i + 1))) {
                // Taking the next character here keeps an escaped quote from ending the quoted
                // part.
                current.append(text.at(++i));
            } else if (c == u'%' && i + 1 < text.size() && text.at(i + 1) == u'%') {
                current.append(u'%');
                ++i;
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            finish();
            continue;
        }
        inArgument = true;
        if (c == u'"') {
            inQuotes = quoted = true;
        } else if (c == u'%' && i + 1 < text.size()) {
            // Skips the character after the percent sign as well, so the U of %U does not end up
            // in the argument. A percent sign at the very end is kept as it is.
            if (text.at(++i) == u'%')
                current.append(u'%'); // other field codes expand to nothing here
        } else {
            current.append(c);
        }
    }
    if (inQuotes)
        return std::nullopt;
    // The last argument has no blank after it to end it.
    finish();
    return arguments;
}
