// VELK NFCe Update: started by the point of sale with no argument (check and
// download in the background), "update_now" (install the staged package) or
// "update_now_download" (download now, then install).
#include "UAtualizador.h"
#include "UProcesso.h"
#include "UTermino.h"
#include "UTraducao.h"

#include <QApplication>

int main(int argc, char** argv) {
    velk::InstalaTerminoPorSinal();
    QApplication app(argc, argv);
    velk::CarregaTraducaoQt();
    const int codigo = atualizador::ExecutaAtualizador(QApplication::arguments());
    velk::FinalizaProcesso(codigo);
}
