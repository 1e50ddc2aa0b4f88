#pragma once
// The values the main data module's form gives its DANFE NFC-e report when it
// is created (the NFC-e configuration then sets the rest).
#include "UFisNFeDANFCEFR.h"

#include <QSqlDatabase>
#include <QVariant>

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

// The terminal's receipt printing settings (CAIXA.NFCE_IMPRESSORA, when set,
// NFCE_TIPO_IMPRESSAO, NFCE_PAPEL_TAMANHO, NFCE_IMP_RESUMIDA) into the
// program's ImpressoraNFCe, TipoImpressao, PapelTamanho and ImpressaoResumida.
void DefineImpressaoCaixa(const QVariant& impressora, const QVariant& tipo, const QVariant& papel,
                          const QVariant& resumida);
// The same read from this terminal's row (CodCaixa, CodEmpresa) on `db`, in
// a transaction of its own, for a road that prints before the main window has
// read them. Throws EBancoErro.
void CarregaImpressaoCaixa(const QSqlDatabase& db);
