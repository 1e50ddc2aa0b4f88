// EmiteNFCe of the fiscal command layer (declared in UECF.h).
#include "UECF.h"
#include "UVendaAtual.h"

bool EmiteNFCe(int, bool) {
    return false;
}

void RegistraEmissaoNFCe() {
    RegistraEmiteNFCe(&EmiteNFCe);
}
