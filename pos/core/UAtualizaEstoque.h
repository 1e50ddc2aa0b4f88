#pragma once
// Progress window of the stock and product import: the import job creates it
// for a run asked from the menu and fills it through the user-interface
// thread; Cancelar asks the job to stop, Sair closes it once the job ended.
#include "ui_UAtualizaEstoque.h"

#include <QWidget>
#include <atomic>

class TfrmAtualizaEstoque : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAtualizaEstoque(QWidget* parent = nullptr);
    ~TfrmAtualizaEstoque() override;

    Ui::TfrmAtualizaEstoque ui;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cmd_cancelarClick();
    void cmd_sairClick();
    void FormClose();
};

// The one window, null while none exists. Read by the import job to know
// whether it runs by hand; only the user-interface thread creates or ends it.
inline std::atomic<TfrmAtualizaEstoque*> frmAtualizaEstoque{nullptr};

// Creates the window when missing, shows it centred; user-interface thread.
TfrmAtualizaEstoque* MostraAtualizaEstoque();
