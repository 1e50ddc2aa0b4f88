#pragma once
// The upgrade window of the terminal database. Creating it hands the start
// over to the updater when a downloaded installer waits, connects its own
// connection, checks the back office when this terminal needs it, reads the
// database build and decides whether the upgrade is due (AtualizaBanco "S").
// Shown, it runs the upgrade one second later and starts the program again.
#include "UBanco.h"
#include "ui_URestrutura.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

// Build of the running program (1000 when its version cannot be read).
inline int BuildPrograma = 0;
// Build of the terminal database (SYSTEM.build); unchanged while the upgrade runs.
inline int BuildBanco = 0;
// Newest version the updater has recorded in the file "update".
inline int VersaoUpdate = 0;
// 1 when the upgrade is due; counted down by the timer.
inline int AtualizacaoPendente = 0;

class TFrmRestrutura : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRestrutura(QWidget* parent = nullptr); // FormCreate
    ~TFrmRestrutura() override;

    // The window's own connection to the terminal database.
    TConexaoFirebird IBDatabase{QStringLiteral("IBDatabaseRestrutura")};
    QTimer Timer;

    void TimerTimer();
    void BTAvancarClick();
    void BitBtn1Click();

public slots:
    void done(int resultado) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    // By AtualizaBanco: "S" restarts the program, "E" reports and ends it.
    void FormClose();
    void EntregaAoAtualizador();
    bool ConectaBanco();

    Ui::TFrmRestrutura ui;
};

// Starts the program's own file again with `argumentos` and ends this process.
[[noreturn]] void ReiniciaPrograma(const QStringList& argumentos = {});
