// Brindor: compares a folder of NFC-e XML files with one terminal's sales.
// No arguments and no single-instance guard: a second copy may run beside
// the first.
#include "UDMBrindor.h"
#include "UPrincipal.h"
#include "UProcesso.h"
#include "UPrograma.h"
#include "UTermino.h"
#include "UTraducao.h"

#include <QApplication>

int main(int argc, char** argv) {
    // A shutdown or a service manager ends the tool as it ends the point of
    // sale: its database connections close first.
    velk::InstalaTerminoPorSinal(EncerraConexoes);
    QApplication app(argc, argv);
    velk::CarregaTraducaoQt();
    QApplication::setApplicationName(QStringLiteral("Brindor VELK NFC-e"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brindor VELK NFC-e"));
    brindor::TDM dm;
    brindor::DM = &dm;
    dm.DataModuleCreate();
    brindor::TfrmPrincipal janela;
    brindor::frmPrincipal = &janela;
    janela.show();
    const int codigo = app.exec();
    velk::FinalizaProcesso(codigo);
}
