#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The state of the application's login item, as the desktop reports it.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// The application's own login item. The desktop's record is the only state:
// every reader asks again.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual LoginItemStatus status() const = 0;
    // False with a description of the failure in error.
    virtual bool registerApp(QString* error) = 0;
    virtual bool unregisterApp(QString* error) = 0;

    // The running application's item.
    static LoginItem& mainApp();
};

// XDG autostart: $XDG_CONFIG_HOME/autostart/org.corvilant.Corvilant.desktop
// whose Exec starts the executable. Enabled when the file starts this
// executable and is neither Hidden nor switched off with
// X-GNOME-Autostart-enabled=false. Approval is never required.
class XdgAutostartLoginItem final : public LoginItem {
public:
    // Empty arguments: the user's config home and the running executable,
    // looked up on each use.
    explicit XdgAutostartLoginItem(QString configHome = {}, QString executable = {});

    LoginItemStatus status() const override;
    bool registerApp(QString* error) override;
    bool unregisterApp(QString* error) override;

    QString filePath() const;
    QString executable() const;

    // An Exec value that runs exactly the given program, quoted and escaped
    // by the Desktop Entry rules (blanks, quotes, backslashes, $ and %).
    static QString execValue(const QStringList& arguments);
    // The arguments of an Exec value, field codes dropped; nothing when it is
    // malformed.
    static std::optional<QStringList> parseExec(const QString& value);

private:
    QString m_configHome;
    QString m_executable;
};
