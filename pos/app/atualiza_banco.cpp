// Brings the terminal database named in CONF.INI up to the program's build
// without starting the point of sale (the demo installation runs it once).
// Prints the final build; any message of the upgrade goes to the standard
// error output instead of a window.
#include "UModal.h"
#include "UPrograma.h"
#include "URestruturaBanco.h"
#include "UTermino.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char** argv) {
    // The upgrade steps run in transactions: ended by a signal, the database
    // stays at the last step recorded.
    velk::InstalaTerminoPorSinal(EncerraConexoes);
    QApplication app(argc, argv);
    velk::DefineTratadorModal([](QDialog& janela) {
        QString texto;
        if (auto* men = janela.findChild<QLabel*>(QStringLiteral("Men")))
            texto = men->text();
        else if (auto* caixa = qobject_cast<QMessageBox*>(&janela))
            texto = caixa->text();
        std::fprintf(stderr, "[%s] %s\n", janela.windowTitle().toUtf8().constData(),
                     texto.toUtf8().constData());
        janela.reject();
    });
    const int build = AtualizaBancoTerminal();
    std::printf("%d\n", build);
    return build == 1271 ? 0 : 1;
}
