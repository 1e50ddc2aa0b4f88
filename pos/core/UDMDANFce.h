#pragma once
// The values the main data module's form gives its DANFE NFC-e report when it
// is created (the NFC-e configuration then sets the rest).
#include "UFisNFeDANFCEFR.h"

void ValoresFormularioDANFce(velk::TFisNFeDANFCEFR& DANFce);

// What the NFC-e configuration gives the report (its steps on the PDF folder,
// logo, templates, printer and receipt flags); TDM::ConfiguraNFCe passes the
// company and terminal settings it has read.
struct TConfiguracaoDANFce {
    QString PastaPDF;      // PARAMETROS.NFCE_PASTA_PDF
    QString CNPJEmitente;  // the company's CNPJ
    QString CaminhoLogo;   // PARAMETROS.CAMINHO_LOGOMARCA_DANFE
    QString TipoImpressao; // "BOBINA" or another kind
    QString PapelTamanho;  // "48mm" or another width
    QString Impressora;    // ImpressoraNFCe
    bool ImpressaoResumida = false;
};
void ConfiguraDANFce(velk::TFisNFeDANFCEFR& DANFce, const TConfiguracaoDANFce& c);
