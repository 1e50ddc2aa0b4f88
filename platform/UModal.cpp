/*
 * Runs a dialog through its own event loop, or shows it and hands it to the installed handler,
 * returning the dialog's result either way.
 */
#include "UModal.h"

#include <QCoreApplication>
#include <QDialog>

namespace velk {

namespace {
TratadorModal tratadorAtual;
}

int ExecModal(QDialog& janela) {
    if (!tratadorAtual)
        return janela.exec();
    // A window merely hidden by the handler then counts as rejected.
    janela.setResult(QDialog::Rejected);
    janela.show();
    QCoreApplication::processEvents();
    TratadorModal tratador = tratadorAtual; // the handler may open another window
    tratador(janela);
    if (janela.isVisible())
        janela.reject();
    return janela.result();
}

void DefineTratadorModal(TratadorModal tratador) {
    tratadorAtual = std::move(tratador);
}

} // namespace velk
