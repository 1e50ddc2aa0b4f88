// VELK NFCe: the point of sale.
#include "UFechaVenda.h"
#include "UProcesso.h"
#include "UPrograma.h"
#include "UTermino.h"

int main(int argc, char** argv) {
    velk::InstalaTerminoPorSinal(EncerraConexoes);
    TAplicacaoVELK app(argc, argv);
    // The windows of the sale road that pos/core opens by name.
    RegistraJanelaFechaVenda();
    const int codigo = ExecutaVELK(QApplication::arguments());
    // Worker threads may still run: the process ends without waiting for them.
    velk::FinalizaProcesso(codigo);
}
