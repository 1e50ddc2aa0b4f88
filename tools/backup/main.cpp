// BackupVELK: archives a database with the XML files of the fiscal documents.
// Started by the point of sale with (database, "bkp_nfce", terminal) or by
// hand for the back office. No single-instance guard.
#include "UPrincipal.h"
#include "UProcesso.h"
#include "UTermino.h"
#include "UTraducao.h"

#include <QApplication>

int main(int argc, char** argv) {
    velk::InstalaTerminoPorSinal();
    QApplication app(argc, argv);
    velk::CarregaTraducaoQt();
    QApplication::setApplicationName(QStringLiteral("VELK Backup"));
    backup::TfrmPrincipal janela(QApplication::arguments());
    janela.show();
    const int codigo = QApplication::exec();
    velk::FinalizaProcesso(codigo);
}
