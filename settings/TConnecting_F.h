#pragma once
// The modal dialog in which the user enters the HIS database's host, database, user, password
// and port. Its connect button stores them in the settings file and hands them to the caller,
// which keeps them and tries the connection.
#include "base/ConnectionValues.h"

#include <QDialog>

#include <functional>
#include <memory>

struct Messages;
namespace Ui {
class TConnecting_F;
}

// Declares no signals, slots or properties of its own (its handlers are connected by
// pointer to member), so it needs no meta-object of its own.
class TConnecting_F : public QDialog
{
public:
    TConnecting_F(const QString& settingsFilePath, Messages& messages,
                  std::function<void(const ConnectionValues&)> onConnect,
                  QWidget* parent = nullptr);
    ~TConnecting_F() override;

    // Fills the boxes from the settings file; without a file every box keeps its preset.
    void FormCreate();
    // Writes the file, hands the values on, closes the dialog.
    void cxButton1Click();
    // Closes the dialog and changes nothing.
    void cxButton2Click();

private:
    std::unique_ptr<Ui::TConnecting_F> m_ui;
    QString m_settingsFilePath;
    Messages& m_messages;
    std::function<void(const ConnectionValues&)> m_onConnect;
};
