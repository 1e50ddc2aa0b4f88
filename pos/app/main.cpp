// VELK NFCe: the point of sale.
#include "UProcesso.h"
#include "UPrograma.h"
#include "UTermino.h"
#include "UVendasCaixa.h"

int main(int argc, char** argv) {
    velk::InstalaTerminoPorSinal(EncerraConexoes);
    TAplicacaoVELK app(argc, argv);
    RegistraJanelasVenda();
    const int codigo = ExecutaVELK(QApplication::arguments());
    // Worker threads may still run: the process ends without waiting for them.
    velk::FinalizaProcesso(codigo);
}
