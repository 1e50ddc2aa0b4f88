// Items of the NF-e reader: det, the product and its groups.
#include "UNFeXmlReader.h"
#include "UNFeXmlReaderComum.h"

namespace velk {

using namespace leitor_nfe;

// Rebuilds FNFe->Det from the det children of infNFe, clearing it first so that a second read does
// not append to the first. FNFe->infNFe.Versao must already be set, because LerProd tests it.
// Groups missing from a det are skipped, and their fields stay as New() created them.
void TNFeXmlReader::LerDet(const TFisXmlNode* infNFe) {
    FNFe->Det.Clear();
    for (const TFisXmlNode* det : Filhos(infNFe, "det")) {
        // New() has to come before the numbering, because Count() then includes this item: the
        // third det gets nItem 3, even if its attribute says 5.
        TDetCollectionItem& item = FNFe->Det.New();
        // Items are numbered by position: the nItem attribute of the file is not kept.
        item.Prod.nItem = FNFe->Det.Count();
        // infAdProd is a child of det, beside prod, so it is read here and not in LerProd.
        item.infAdProd = Texto(det, "infAdProd");
        if (const TFisXmlNode* prod = Filho(det, "prod"))
            LerProd(prod, item.Prod);
        if (const TFisXmlNode* imposto = Filho(det, "imposto"))
            LerImposto(imposto, item.Imposto);
        // pDevol sits directly in impostoDevol, but the amount is one level deeper, in the IPI
        // child, hence the second lookup.
        if (const TFisXmlNode* devol = Filho(det, "impostoDevol")) {
            item.pDevol = Moeda(devol, "pDevol", tcDe2);
            if (const TFisXmlNode* ipi = Filho(devol, "IPI"))
                item.vIPIDevol = Moeda(ipi, "vIPIDevol", tcDe2);
        }
        if (const TFisXmlNode* obs = Filho(det, "obsItem")) {
            // Accepts a null node, so both Filho results below can be passed without a test.
            // xCampo is an attribute and xTexto a child element; without the attribute, xCampo is
            // left as it was.
            const auto lerObs = [this](const TFisXmlNode* no, TobsItem& destino) {
                if (!no)
                    return;
                if (const TFisXmlAttribute* campo =
                        no->Attributes().GetItem(QStringLiteral("xCampo")))
                    destino.xCampo = campo->Content();
                destino.xTexto = Texto(no, "xTexto");
            };
            lerObs(Filho(obs, "obsCont"), item.obsCont);
            lerObs(Filho(obs, "obsFisco"), item.obsFisco);
        }
        item.vItem = Moeda(det, "vItem", tcDe2);
        // This nItem is the number written in the file, unlike Prod.nItem above, which is the
        // position counted here.
        if (const TFisXmlNode* ref = Filho(det, "DFeReferenciado")) {
            item.DFeReferenciado.chaveAcesso = Texto(ref, "chaveAcesso");
            item.DFeReferenciado.nItem = Inteiro(ref, "nItem");
        }
    }
}

// The node must not be null; LerDet tests it before the call. Plain tags are read first, then the
// lists and optional groups are left to the Ler methods at the end. Code tags go through a
// converter wrapped in Leniente, except tpCredPresIBSZFM, whose converter is called directly.
void TNFeXmlReader::LerProd(const TFisXmlNode* no, TProd& prod) {
    prod.cProd = Texto(no, "cProd");
    prod.cEAN = Texto(no, "cEAN");
    prod.cBarra = Texto(no, "cBarra");
    prod.xProd = Texto(no, "xProd");
    prod.NCM = Texto(no, "NCM");
    prod.CEST = Texto(no, "CEST");
    // Below layout 4.00 this block is skipped as a whole: a 3.10 file leaves these fields and the
    // CredPresumido list untouched, even if the tags are present.
    if (FNFe->infNFe.Versao >= 4.0) {
        prod.indEscala = Leniente(TextoParaIndEscala, Texto(no, "indEscala"));
        prod.CNPJFab = Texto(no, "CNPJFab");
        prod.cBenef = Texto(no, "cBenef");
        prod.CredPresumido.Clear();
        for (const TFisXmlNode* gCred : Filhos(no, "gCred")) {
            TCredPresumidoCollectionItem& cred = prod.CredPresumido.New();
            cred.cCredPresumido =
                ObterConteudo(FilhoQualquerNs(gCred, "cCredPresumido"), tcStr).toString();
            cred.pCredPresumido =
                ObterConteudo(FilhoQualquerNs(gCred, "pCredPresumido"), tcDe4).toDouble();
            cred.vCredPresumido =
                ObterConteudo(FilhoQualquerNs(gCred, "vCredPresumido"), tcDe2).toDouble();
        }
    }
    prod.tpCredPresIBSZFM = CodigoParaTpCredPresIBSZFMEstrito(Texto(no, "tpCredPresIBSZFM"));
    prod.EXTIPI = Texto(no, "EXTIPI");
    prod.CFOP = ObterConteudo(Filho(no, "CFOP"), tcEsp).toString();
    prod.uCom = Texto(no, "uCom");
    // The commercial and the taxable values use the same formats: tcDe4 for the quantity, tcDe10
    // for the unit price. The unit prices go through Decimal, while quantities and amounts go
    // through Moeda.
    prod.qCom = Moeda(no, "qCom", tcDe4);
    prod.vUnCom = Decimal(no, "vUnCom", tcDe10);
    prod.vProd = Moeda(no, "vProd", tcDe2);
    prod.cEANTrib = Texto(no, "cEANTrib");
    prod.cBarraTrib = Texto(no, "cBarraTrib");
    prod.uTrib = Texto(no, "uTrib");
    prod.qTrib = Moeda(no, "qTrib", tcDe4);
    prod.vUnTrib = Decimal(no, "vUnTrib", tcDe10);
    prod.vFrete = Moeda(no, "vFrete", tcDe2);
    prod.vSeg = Moeda(no, "vSeg", tcDe2);
    prod.vDesc = Moeda(no, "vDesc", tcDe2);
    prod.vOutro = Moeda(no, "vOutro", tcDe2);
    prod.IndTot = Leniente(TextoParaIndicadorTotal, Texto(no, "indTot"));
    prod.xPed = Texto(no, "xPed");
    prod.nItemPed = Texto(no, "nItemPed");
    prod.nRECOPI = Texto(no, "nRECOPI");
    prod.nFCI = Texto(no, "nFCI");
    prod.indBemMovelUsado = Leniente(TextoParaIndicadorEx, Texto(no, "indBemMovelUsado"));

    // An NVE element holds its text directly, so the node itself is passed to ObterConteudo
    // instead of one of its children.
    prod.NVE.Clear();
    for (const TFisXmlNode* nve : Filhos(no, "NVE"))
        prod.NVE.New().NVE = ObterConteudo(nve, tcStr).toString();
    // The methods for lists get the prod node and look up their own repeated children, so they
    // also clear their list when there are none. LerVeicProd and LerComb get the group node itself
    // and need the null test made here.
    LerDI(no, prod);
    LerDetExport(no, prod);
    LerRastro(no, prod);
    if (const TFisXmlNode* veic = Filho(no, "veicProd"))
        LerVeicProd(veic, prod.veicProd);
    LerMed(no, prod);
    LerArma(no, prod);
    if (const TFisXmlNode* comb = Filho(no, "comb"))
        LerComb(comb, prod.comb);
}

// Fills two nested lists, clearing each before its loop. Some fields are spelled differently from
// their tags: nDi comes from nDI, dDi from dDI and nSeqAdi from nSeqAdic.
void TNFeXmlReader::LerDI(const TFisXmlNode* prod, TProd& destino) {
    destino.DI.Clear();
    for (const TFisXmlNode* no : Filhos(prod, "DI")) {
        TDICollectionItem& di = destino.DI.New();
        di.nDi = Texto(no, "nDI");
        di.dDi = Data(no, "dDI", tcDat);
        di.xLocDesemb = Texto(no, "xLocDesemb");
        di.UFDesemb = Texto(no, "UFDesemb");
        di.dDesemb = Data(no, "dDesemb", tcDat);
        // The code is read as a number and turned back into text, so "07" reaches the converter as
        // "7". tpIntermedio below is handled in the same way.
        di.tpViaTransp =
            Leniente(TextoParaTipoViaTransp, QString::number(Inteiro(no, "tpViaTransp")));
        di.vAFRMM = Moeda(no, "vAFRMM", tcDe2);
        di.tpIntermedio =
            Leniente(TextoParaTipoIntermedio, QString::number(Inteiro(no, "tpIntermedio")));
        di.CNPJ = ObterCNPJCPF(no);
        di.UFTerceiro = Texto(no, "UFTerceiro");
        di.cExportador = Texto(no, "cExportador");
        di.adi.Clear();
        // Looked up under the current DI node and not under prod, so the additions stay with their
        // own declaration.
        for (const TFisXmlNode* a : Filhos(no, "adi")) {
            TAdiCollectionItem& adi = di.adi.New();
            adi.nAdicao = Inteiro(a, "nAdicao");
            adi.nSeqAdi = Inteiro(a, "nSeqAdic");
            adi.cFabricante = Texto(a, "cFabricante");
            adi.vDescDI = Moeda(a, "vDescDI", tcDe2);
            adi.nDraw = Texto(a, "nDraw");
        }
    }
}

// Gives one entry per detExport. nDraw is read in any case; nRE, chNFe and qExport come from the
// optional exportInd group and keep their initial values without it.
void TNFeXmlReader::LerDetExport(const TFisXmlNode* prod, TProd& destino) {
    destino.detExport.Clear();
    for (const TFisXmlNode* no : Filhos(prod, "detExport")) {
        TdetExportCollectionItem& item = destino.detExport.New();
        item.nDraw = Texto(no, "nDraw");
        if (const TFisXmlNode* ind = Filho(no, "exportInd")) {
            item.nRE = Texto(ind, "nRE");
            item.chNFe = Texto(ind, "chNFe");
            item.qExport = Moeda(ind, "qExport", tcDe4);
        }
    }
}

// Gives one entry per rastro, in the order of the file. There is no version test: a prod without
// rastro simply ends with an empty list.
void TNFeXmlReader::LerRastro(const TFisXmlNode* prod, TProd& destino) {
    destino.rastro.Clear();
    for (const TFisXmlNode* no : Filhos(prod, "rastro")) {
        TRastroCollectionItem& item = destino.rastro.New();
        item.nLote = Texto(no, "nLote");
        item.qLote = Moeda(no, "qLote", tcDe3);
        item.dFab = Data(no, "dFab", tcDat);
        item.dVal = Data(no, "dVal", tcDat);
        item.cAgreg = Texto(no, "cAgreg");
    }
}

// The node must not be null; LerProd calls this only when veicProd exists. Weights and power are
// kept as text, while the years, tpVeic, espVeic, lota and tpRest become integers.
void TNFeXmlReader::LerVeicProd(const TFisXmlNode* no, TveicProd& veic) {
    veic.tpOP = Leniente(TextoParaTipoOperacao, Texto(no, "tpOp"));
    veic.chassi = Texto(no, "chassi");
    veic.cCor = Texto(no, "cCor");
    veic.xCor = Texto(no, "xCor");
    veic.pot = Texto(no, "pot");
    veic.Cilin = Texto(no, "cilin");
    veic.pesoL = Texto(no, "pesoL");
    veic.pesoB = Texto(no, "pesoB");
    veic.nSerie = Texto(no, "nSerie");
    veic.tpComb = Texto(no, "tpComb");
    veic.nMotor = Texto(no, "nMotor");
    veic.CMT = Texto(no, "CMT");
    veic.dist = Texto(no, "dist");
    veic.anoMod = Inteiro(no, "anoMod");
    veic.anoFab = Inteiro(no, "anoFab");
    veic.tpPint = Texto(no, "tpPint");
    veic.tpVeic = Inteiro(no, "tpVeic");
    veic.espVeic = Inteiro(no, "espVeic");
    veic.VIN = Texto(no, "VIN");
    veic.condVeic = Leniente(TextoParaCondicaoVeiculo, Texto(no, "condVeic"));
    veic.cMod = Texto(no, "cMod");
    veic.cCorDENATRAN = Texto(no, "cCorDENATRAN");
    veic.lota = Inteiro(no, "lota");
    veic.tpRest = Inteiro(no, "tpRest");
}

// The lot tags are the same as in LerRastro and are read with no version test, so lot data given
// inside med lands in this list and not in rastro.
void TNFeXmlReader::LerMed(const TFisXmlNode* prod, TProd& destino) {
    destino.med.Clear();
    for (const TFisXmlNode* no : Filhos(prod, "med")) {
        TMedCollectionItem& item = destino.med.New();
        item.cProdANVISA = Texto(no, "cProdANVISA");
        item.xMotivoIsencao = Texto(no, "xMotivoIsencao");
        item.nLote = Texto(no, "nLote");
        item.qLote = Moeda(no, "qLote", tcDe3);
        item.dFab = Data(no, "dFab", tcDat);
        item.dVal = Data(no, "dVal", tcDat);
        item.vPMC = Moeda(no, "vPMC", tcDe2);
    }
}

void TNFeXmlReader::LerArma(const TFisXmlNode* prod, TProd& destino) {
    destino.arma.Clear();
    for (const TFisXmlNode* no : Filhos(prod, "arma")) {
        TArmaCollectionItem& item = destino.arma.New();
        item.tpArma = Leniente(TextoParaTipoArma, Texto(no, "tpArma"));
        item.nSerie = Texto(no, "nSerie");
        item.nCano = Texto(no, "nCano");
        item.descr = Texto(no, "descr");
    }
}

// The node must not be null; LerProd tests it. CIDE, encerrante, ICMSComb, ICMSInter and ICMSCons
// are optional groups: when one is absent, the fields read from it are left as they were.
void TNFeXmlReader::LerComb(const TFisXmlNode* no, TComb& comb) {
    comb.cProdANP = Inteiro(no, "cProdANP");
    comb.pMixGN = Moeda(no, "qMixGN", tcDe4);
    comb.descANP = Texto(no, "descANP");
    comb.pGLP = Moeda(no, "pGLP", tcDe4);
    comb.pGNn = Moeda(no, "pGNn", tcDe4);
    comb.pGNi = Moeda(no, "pGNi", tcDe4);
    comb.vPart = Moeda(no, "vPart", tcDe2);
    comb.CODIF = ObterConteudo(Filho(no, "CODIF"), tcEsp).toString();
    comb.qTemp = Moeda(no, "qTemp", tcDe4);
    comb.UFcons = Texto(no, "UFCons");
    comb.ICMSCons.UFcons = Texto(no, "UFcons");
    if (const TFisXmlNode* cide = Filho(no, "CIDE")) {
        comb.CIDE.qBCProd = Moeda(cide, "qBCProd", tcDe4);
        comb.CIDE.vAliqProd = Moeda(cide, "vAliqProd", tcDe4);
        comb.CIDE.vCIDE = Moeda(cide, "vCIDE", tcDe2);
    }
    // The two readings use three decimals, unlike the four of qTemp and qBCProd.
    if (const TFisXmlNode* enc = Filho(no, "encerrante")) {
        comb.encerrante.nBico = Inteiro(enc, "nBico");
        comb.encerrante.nBomba = Inteiro(enc, "nBomba");
        comb.encerrante.nTanque = Inteiro(enc, "nTanque");
        comb.encerrante.vEncIni = Moeda(enc, "vEncIni", tcDe3);
        comb.encerrante.vEncFin = Moeda(enc, "vEncFin", tcDe3);
    }
    comb.pBio = Moeda(no, "pBio", tcDe4);
    // origComb can repeat, so it is a list that is emptied first and gets one entry per node.
    comb.origComb.Clear();
    for (const TFisXmlNode* orig : Filhos(no, "origComb")) {
        TorigCombCollectionItem& item = comb.origComb.New();
        item.indImport = Leniente(TextoParaIndImport, Texto(orig, "indImport"));
        item.cUFOrig = Inteiro(orig, "cUFOrig");
        item.pOrig = Moeda(orig, "pOrig", tcDe4);
    }
    if (const TFisXmlNode* icms = Filho(no, "ICMSComb")) {
        comb.ICMS.vBCICMS = Moeda(icms, "vBCICMS", tcDe2);
        comb.ICMS.vICMS = Moeda(icms, "vICMS", tcDe2);
        comb.ICMS.vBCICMSST = Moeda(icms, "vBCICMSST", tcDe2);
        comb.ICMS.vICMSST = Moeda(icms, "vICMSST", tcDe2);
    }
    if (const TFisXmlNode* inter = Filho(no, "ICMSInter")) {
        comb.ICMSInter.vBCICMSSTDest = Moeda(inter, "vBCICMSSTDest", tcDe2);
        comb.ICMSInter.vICMSSTDest = Moeda(inter, "vICMSSTDest", tcDe2);
    }
    if (const TFisXmlNode* cons = Filho(no, "ICMSCons")) {
        comb.ICMSCons.vBCICMSSTCons = Moeda(cons, "vBCICMSSTCons", tcDe2);
        comb.ICMSCons.vICMSSTCons = Moeda(cons, "vICMSSTCons", tcDe2);
        comb.ICMSCons.UFcons = Texto(cons, "UFCons");
    }
}

} // namespace velk
