#pragma once
// Fills a document model TNFe from the XML of an NF-e or NFC-e: a bare NFe,
// or an nfeProc (also named procNFe) holding the NFe and the authority's
// protNFe. Texts reach the model as the document says (entity references
// resolved, UTF-8 kept), so a model read from a file writes the same text again.
#include "UFisNFe.h"
#include "UFisXmlReader.h"

#include <QString>

namespace velk {

class TNFeXmlReader : public TFisXmlReader {
public:
    // The model is not owned: the caller keeps it alive while reading.
    explicit TNFeXmlReader(TNFe* nfe);

    TNFe* NFe() const { return FNFe; }
    void SetNFe(TNFe* nfe) { FNFe = nfe; }

    // Reads Arquivo into NFe and returns true; every failure raises (the model
    // keeps what was read before it): EFisDFeException with the reader's texts,
    // EFisXmlException with the parser's message, EConvertError for numbers and
    // dates that cannot be read, EFisException for strict codes out of their list.
    bool LerXml() override;

private:
    // identification and parties
    void LerInfNFe(const TFisXmlNode* infNFe);
    void LerProtNFe(const TFisXmlNode* protNFe);
    void LerIde(const TFisXmlNode* no);
    void LerNFref(const TFisXmlNode* no);
    void LerEmit(const TFisXmlNode* no);
    void LerAvulsa(const TFisXmlNode* no);
    void LerDest(const TFisXmlNode* no);
    template <typename Local> void LerLocal(const TFisXmlNode* no, Local& local);
    template <typename Endereco> void LerEndereco(const TFisXmlNode* no, Endereco& endereco);
    void LerAutXML(const TFisXmlNode* infNFe);
    void LerAgropecuario(const TFisXmlNode* no);
    void LerInfNFeSupl(const TFisXmlNode* no);
    void LerInfPAA(const TFisXmlNode* no);

    // items (UNFeXmlReaderItens.cpp)
    void LerDet(const TFisXmlNode* infNFe);
    void LerProd(const TFisXmlNode* no, TProd& prod);
    void LerDI(const TFisXmlNode* prod, TProd& destino);
    void LerDetExport(const TFisXmlNode* prod, TProd& destino);
    void LerRastro(const TFisXmlNode* prod, TProd& destino);
    void LerVeicProd(const TFisXmlNode* no, TveicProd& veic);
    void LerMed(const TFisXmlNode* prod, TProd& destino);
    void LerArma(const TFisXmlNode* prod, TProd& destino);
    void LerComb(const TFisXmlNode* no, TComb& comb);

    // item taxes (UNFeXmlReaderImpostos.cpp)
    void LerImposto(const TFisXmlNode* no, TImposto& imposto);
    void LerICMS(const TFisXmlNode* no, TICMS& icms);
    void LerVarianteICMS(const TFisXmlNode* no, TICMS& icms);
    void LerICMSUFDest(const TFisXmlNode* no, TICMSUFDest& uf);
    void LerIPI(const TFisXmlNode* no, TIPI& ipi);
    void LerII(const TFisXmlNode* no, TII& ii);
    void LerPIS(const TFisXmlNode* no, TPIS& pis);
    void LerPISST(const TFisXmlNode* no, TPISST& pisst);
    void LerCOFINS(const TFisXmlNode* no, TCOFINS& cofins);
    void LerCOFINSST(const TFisXmlNode* no, TCOFINSST& cofinsst);
    void LerISSQN(const TFisXmlNode* no, TISSQN& issqn);

    // totals and closing groups (UNFeXmlReaderTotais.cpp)
    void LerTotal(const TFisXmlNode* no);
    void LerTransp(const TFisXmlNode* no);
    void LerCobr(const TFisXmlNode* infNFe);
    void LerPag(const TFisXmlNode* infNFe);
    void LerDetPag(const TFisXmlNode* no, TpagCollectionItem& pag);
    void LerInfIntermed(const TFisXmlNode* no);
    void LerInfAdic(const TFisXmlNode* no);
    void LerExporta(const TFisXmlNode* no);
    void LerCompra(const TFisXmlNode* no);
    void LerCana(const TFisXmlNode* no);
    void LerInfRespTec(const TFisXmlNode* no);

    // tax-reform groups (UNFeXmlReaderIBSCBS.cpp)
    void LerIS(const TFisXmlNode* no, TgIS& is);
    void LerIBSCBS(const TFisXmlNode* no, TIBSCBS& ibscbs);
    void LerGIBSCBS(const TFisXmlNode* no, TgIBSCBS& g);
    void LerGIBSCBSMono(const TFisXmlNode* no, TgIBSCBSMono& g);
    void LerGCredPres(const TFisXmlNode* no, TgIBSCBSCredPres& g);
    void LerGEstornoCred(const TFisXmlNode* no, TgEstornoCred& g);
    // gCompraGov and gPagAntecipado of `ide`.
    void LerGruposReformaIde(const TFisXmlNode* ide);
    // ISTot and IBSCBSTot of `total`.
    void LerGruposReformaTotal(const TFisXmlNode* total);
    // Every child `nome` of `no`, its own text, appended in order.
    void LerReferenciasDFe(const TFisXmlNode* no, const char* nome, TDFErefCollection& refs);
    // The child competApur ("yyyy-mm") as the first day of its month; a text
    // that forms no date raises EConvertError.
    double Competencia(const TFisXmlNode* pai) const;

    // Typed content of the child `nome` of `pai` (exact name, first one; a
    // missing parent or child reads as the empty value).
    QString Texto(const TFisXmlNode* pai, const char* nome) const;
    int Inteiro(const TFisXmlNode* pai, const char* nome) const;
    Currency Moeda(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo) const;
    double Decimal(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo) const;
    // tcDat / tcDatHor as a day count (0 for the empty date).
    double Data(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo) const;
    // tcHor as the fraction of a day.
    double Hora(const TFisXmlNode* pai, const char* nome) const;
    // A party name: the text with the entity names some issuers type into it
    // shown as their letters.
    QString Nome(const TFisXmlNode* pai) const;

    TNFe* FNFe;
};

} // namespace velk
