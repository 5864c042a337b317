#pragma once

#include <QSettings>
#include <QString>

#include <functional>
#include <optional>

// The agent's per-user settings. Every read goes to the store, so a value written
// anywhere is what the next read returns; a default applies only to an absent key.
// A key the user's own file lacks is read from the administrator's file for every
// user (Korvel/Korvel Agent.conf in the folders of $XDG_CONFIG_DIRS, /etc/xdg by
// default), except the device identifier and what belongs to it: those are always
// the user's own.
class Settings {
  public:
    static constexpr const char* defaultServerURL = "http://localhost:3000";

    // hostName gives the computer's name for an unset device name (empty: none).
    explicit Settings(std::function<QString()> hostName = localHostName);

    QString serverURL() const;
    QString deviceName() const;
    QString scanner() const;
    QString scannerName() const;
    // The scanner's keyboard layout, e.g. "de" or "de(nodeadkeys)"; "" for the US table.
    QString scannerLayout() const;
    // The pause in ms that ends a scan of the chosen scanner, as its calibration
    // found it; 100 when it was never calibrated.
    int scannerPause() const;
    // Created on the first read (lower-case UUID) and stored at once.
    QString deviceId();
    qint64 alertedSession() const;
    // The proxy for the scan server, e.g. "http://user:password@proxy:3128"; "" for
    // the one the environment names (http_proxy, https_proxy, no_proxy).
    QString proxyURL() const;
    // Whether scan bodies carry what the station read from the scan ("symbology",
    // "gs1", "gs1Error"); false for servers that refuse members they do not know.
    bool sendScanDetails() const;
    // Whether the server hears the station's status reports; true unless set false.
    bool sendStatus() const;

    void setServerURL(const QString& url);
    void setDeviceName(const QString& name);
    void setScanner(const QString& key, const QString& name);
    void setScannerLayout(const QString& layout);
    void setScannerPause(int ms);
    void setAlertedSession(qint64 session);

    // Takes in what other programs (an administrator's tool) changed in either file
    // since the last look: the store keeps what it read until told. True when any
    // value differs now.
    bool reload();

    QSettings& store() { return store_; }

    // The chosen scanner as the agent would read it, without creating or changing any
    // file: for the command line, before the agent sets up its folders.
    static QString storedScanner();

    // The pretty host name where the system has one, else the host name.
    static QString localHostName();

  private:
    void save();
    QString text(const char* key, const QString& fallback) const;
    QVariant own(const char* key) const; // the user's own file only
    void setText(const char* key, const QString& value);

    mutable QSettings store_;
    std::function<QString()> hostName_;
    mutable std::optional<QString> host_; // the host name as last asked
};
