// Groups of the consumption-tax reform in the NF-e reader: IS and IBSCBS of
// each item, gCompraGov and gPagAntecipado of the identification, ISTot and
// IBSCBSTot of the totals. Every value goes into a double with all the
// decimals the document wrote; codes are read strictly, so a document with a
// situation or credit code outside its table is refused.
#include "UNFeXmlReader.h"
#include "UNFeXmlReaderComum.h"

namespace velk {

using namespace leitor_nfe;

namespace {

// One share of IBS or CBS: its rate, the deferral, return and reduction groups
// and its value, under the share's own names.
struct Parcela {
    // Parcela is built by position from references into the model, so the member order is a
    // contract with the three brace lists in LerGIBSCBS. This member and valor are both double&:
    // swapping the two would still compile and put the rate into the value.
    double& aliquota;
    TgDif& gDif;
    TgDevTrib& gDevTrib;
    TgRed& gRed;
    double& valor;
};

} // namespace

// The month gets a fixed day before parsing, so "2026-03" becomes "2026-03-01" and gives the count
// for 1 March 2026. A missing competApur reads as empty text, which leaves just "-01" and raises:
// a group read through this method must carry its month.
double TNFeXmlReader::Competencia(const TFisXmlNode* pai) const {
    // A competence month is written "yyyy-mm": read as the first day of it.
    const QString texto = Texto(pai, "competApur") + QStringLiteral("-01");
    const QDate dia = QDate::fromString(texto, QStringLiteral("yyyy-MM-dd"));
    // The message quotes the completed text, not the tag's own: for "2026-13" it shows
    // '2026-13-01'.
    if (!dia.isValid())
        throw EConvertError(QStringLiteral("'%1' não é uma data válida").arg(texto));
    return DataHoraParaDias(QDateTime(dia, QTime(0, 0)));
}

// Both codes of this group stay plain text, so no table is checked here, unlike the CST of IBSCBS.
// The eight fields are assigned on each call: a tag the group lacks reads as empty text or 0 and
// replaces what the model held.
void TNFeXmlReader::LerIS(const TFisXmlNode* no, TgIS& is) {
    is.CSTIS = Texto(no, "CSTIS");
    is.cClassTribIS = Texto(no, "cClassTribIS");
    is.vBCIS = Decimal(no, "vBCIS", tcDe2);
    is.pIS = Decimal(no, "pIS", tcDe2);
    is.adRemIS = Decimal(no, "adRemIS", tcDe2);
    is.uTrib = Texto(no, "uTrib");
    is.qTrib = Decimal(no, "qTrib", tcDe4);
    is.vIS = Decimal(no, "vIS", tcDe2);
}

// The three leading fields are always assigned, while a subgroup is touched only when its tag
// exists; an absent one leaves that part of the model as it was. The tests are independent, so
// several subgroups may be read in one call.
void TNFeXmlReader::LerIBSCBS(const TFisXmlNode* no, TIBSCBS& ibscbs) {
    // Converted before anything else of the group is stored, so a situation code outside the table
    // raises with ibscbs still unchanged.
    ibscbs.CST = CodigoParaCSTIBSCBSEstrito(Texto(no, "CST"));
    ibscbs.cClassTrib = Texto(no, "cClassTrib");
    // The one lenient code of this method: an unknown text gives the first value of the list
    // instead of refusing the document.
    ibscbs.indDoacao = Leniente(TextoParaIndicadorEx, Texto(no, "indDoacao"));
    if (const TFisXmlNode* g = Filho(no, "gIBSCBS"))
        LerGIBSCBS(g, ibscbs.gIBSCBS);
    if (const TFisXmlNode* g = Filho(no, "gIBSCBSMono"))
        LerGIBSCBSMono(g, ibscbs.gIBSCBSMono);
    if (const TFisXmlNode* g = Filho(no, "gTransfCred")) {
        ibscbs.gTransfCred.vIBS = Decimal(g, "vIBS", tcDe2);
        ibscbs.gTransfCred.vCBS = Decimal(g, "vCBS", tcDe2);
    }
    // The month comes before the two amounts, so one that forms no date raises before they are
    // assigned.
    if (const TFisXmlNode* g = Filho(no, "gAjusteCompet")) {
        ibscbs.gAjusteCompet.competApur = Competencia(g);
        ibscbs.gAjusteCompet.vIBS = Decimal(g, "vIBS", tcDe2);
        ibscbs.gAjusteCompet.vCBS = Decimal(g, "vCBS", tcDe2);
    }
    if (const TFisXmlNode* g = Filho(no, "gEstornoCred"))
        LerGEstornoCred(g, ibscbs.gEstornoCred);
    // Base and credit code are common to both taxes; rate and amounts come separately for IBS and
    // CBS, whose groups have the same tags and so share LerGCredPres.
    if (const TFisXmlNode* g = Filho(no, "gCredPresOper")) {
        TgCredPresOper& oper = ibscbs.gCredPresOper;
        oper.vBCCredPres = Decimal(g, "vBCCredPres", tcDe2);
        oper.cCredPres = CodigoParaCCredPresEstrito(Texto(g, "cCredPres"));
        if (const TFisXmlNode* ibs = Filho(g, "gIBSCredPres"))
            LerGCredPres(ibs, oper.gIBSCredPres);
        if (const TFisXmlNode* cbs = Filho(g, "gCBSCredPres"))
            LerGCredPres(cbs, oper.gCBSCredPres);
    }
    if (const TFisXmlNode* g = Filho(no, "gCredPresIBSZFM")) {
        TCredPresIBSZFM& zfm = ibscbs.gCredPresIBSZFM;
        zfm.competApur = Competencia(g);
        zfm.tpCredPresIBSZFM = CodigoParaTpCredPresIBSZFMEstrito(Texto(g, "tpCredPresIBSZFM"));
        zfm.vCredPresIBSZFM = Decimal(g, "vCredPresIBSZFM", tcDe2);
    }
}

// Called for IBS and for CBS, with the target that belongs to it. A missing tag sets its field to
// 0 instead of leaving it: a group with only vCredPresCondSus clears the other two.
void TNFeXmlReader::LerGCredPres(const TFisXmlNode* no, TgIBSCBSCredPres& g) {
    g.pCredPres = Decimal(no, "pCredPres", tcDe4);
    g.vCredPres = Decimal(no, "vCredPres", tcDe2);
    g.vCredPresCondSus = Decimal(no, "vCredPresCondSus", tcDe2);
}

// Serves the gEstornoCred of an item and the one of the totals, which hold the same two tags; a
// change here reaches both.
void TNFeXmlReader::LerGEstornoCred(const TFisXmlNode* no, TgEstornoCred& g) {
    g.vIBSEstCred = Decimal(no, "vIBSEstCred", tcDe2);
    g.vCBSEstCred = Decimal(no, "vCBSEstCred", tcDe2);
}

void TNFeXmlReader::LerGIBSCBS(const TFisXmlNode* no, TgIBSCBS& g) {
    // The rate and value tags differ between the shares and come in as arguments, while gDif,
    // gDevTrib and gRed have the same names in all three. Parcela is passed by value, yet its
    // members are references, so the copy still writes to the model: for gIBSUF, p.aliquota is
    // g.gIBSUF.pIBSUF itself.
    const auto parcela = [this](const TFisXmlNode* grupo, const char* tagAliquota,
                                const char* tagValor, Parcela p) {
        p.aliquota = Decimal(grupo, tagAliquota, tcDe4);
        if (const TFisXmlNode* dif = Filho(grupo, "gDif")) {
            p.gDif.pDif = Decimal(dif, "pDif", tcDe4);
            p.gDif.vDif = Decimal(dif, "vDif", tcDe2);
        }
        if (const TFisXmlNode* dev = Filho(grupo, "gDevTrib")) {
            p.gDevTrib.pDevTrib = Decimal(dev, "pDevTrib", tcDe4);
            p.gDevTrib.vDevTrib = Decimal(dev, "vDevTrib", tcDe2);
        }
        if (const TFisXmlNode* red = Filho(grupo, "gRed")) {
            p.gRed.pRedAliq = Decimal(red, "pRedAliq", tcDe4);
            p.gRed.pAliqEfet = Decimal(red, "pAliqEfet", tcDe4);
        }
        p.valor = Decimal(grupo, tagValor, tcDe2);
    };

    g.vBC = Decimal(no, "vBC", tcDe4);
    // The tag names and the brace list must name the same share, as nothing checks one against the
    // other: "pIBSUF" pairs with the first reference and "vIBSUF" with the last.
    if (const TFisXmlNode* uf = Filho(no, "gIBSUF"))
        parcela(
            uf, "pIBSUF", "vIBSUF",
            {g.gIBSUF.pIBSUF, g.gIBSUF.gDif, g.gIBSUF.gDevTrib, g.gIBSUF.gRed, g.gIBSUF.vIBSUF});
    if (const TFisXmlNode* mun = Filho(no, "gIBSMun"))
        parcela(mun, "pIBSMun", "vIBSMun",
                {g.gIBSMun.pIBSMun, g.gIBSMun.gDif, g.gIBSMun.gDevTrib, g.gIBSMun.gRed,
                 g.gIBSMun.vIBSMun});
    // Taken as written, not added up from the two IBS shares: with vIBSUF 1.00, vIBSMun 0.50 and
    // vIBS 1.49 the model holds 1.49.
    g.vIBS = Decimal(no, "vIBS", tcDe2);
    if (const TFisXmlNode* cbs = Filho(no, "gCBS")) {
        TgCBS& c = g.gCBS;
        parcela(cbs, "pCBS", "vCBS", {c.pCBS, c.gDif, c.gDevTrib, c.gRed, c.vCBS});
        // Looked for inside gCBS and for no other share, hence outside the common lambda.
        if (const TFisXmlNode* zfm = Filho(cbs, "gALCZFMCBS")) {
            c.gALCZFMCBS.tpALCZFMCBS = CodigoParaTpALCZFMCBSEstrito(Texto(zfm, "tpALCZFMCBS"));
            c.gALCZFMCBS.nProcSuframa = Texto(zfm, "nProcSuframa");
            c.gALCZFMCBS.pAliqEfetRegCBS = Decimal(zfm, "pAliqEfetRegCBS", tcDe4);
            c.gALCZFMCBS.vTribRegCBS = Decimal(zfm, "vTribRegCBS", tcDe2);
        }
    }
    // Has a situation code of its own, apart from the CST of IBSCBS but converted by the same
    // strict function. Its rates and values are flat tags, not one group per share, so the lambda
    // does not fit.
    if (const TFisXmlNode* reg = Filho(no, "gTribRegular")) {
        TgTribRegular& r = g.gTribRegular;
        r.CSTReg = CodigoParaCSTIBSCBSEstrito(Texto(reg, "CSTReg"));
        r.cClassTribReg = Texto(reg, "cClassTribReg");
        r.pAliqEfetRegIBSUF = Decimal(reg, "pAliqEfetRegIBSUF", tcDe4);
        r.vTribRegIBSUF = Decimal(reg, "vTribRegIBSUF", tcDe2);
        r.pAliqEfetRegIBSMun = Decimal(reg, "pAliqEfetRegIBSMun", tcDe4);
        r.vTribRegIBSMun = Decimal(reg, "vTribRegIBSMun", tcDe2);
        r.pAliqEfetRegCBS = Decimal(reg, "pAliqEfetRegCBS", tcDe4);
        r.vTribRegCBS = Decimal(reg, "vTribRegCBS", tcDe2);
    }
    if (const TFisXmlNode* gov = Filho(no, "gTribCompraGov")) {
        TgTribCompraGov& c = g.gTribCompraGov;
        c.pAliqIBSUF = Decimal(gov, "pAliqIBSUF", tcDe4);
        c.vTribIBSUF = Decimal(gov, "vTribIBSUF", tcDe2);
        c.pAliqIBSMun = Decimal(gov, "pAliqIBSMun", tcDe4);
        c.vTribIBSMun = Decimal(gov, "vTribIBSMun", tcDe2);
        c.pAliqCBS = Decimal(gov, "pAliqCBS", tcDe4);
        c.vTribCBS = Decimal(gov, "vTribCBS", tcDe2);
    }
}

// The four subgroups are independent of each other. Most tags repeat between them with a suffix
// (Reten, Ret, Dif), so a name copied from one block to another without its suffix finds nothing
// and reads as 0 with no error.
void TNFeXmlReader::LerGIBSCBSMono(const TFisXmlNode* no, TgIBSCBSMono& g) {
    if (const TFisXmlNode* p = Filho(no, "gMonoPadrao")) {
        g.gMonoPadrao.qBCMono = Decimal(p, "qBCMono", tcDe4);
        g.gMonoPadrao.adRemIBS = Decimal(p, "adRemIBS", tcDe4);
        g.gMonoPadrao.adRemCBS = Decimal(p, "adRemCBS", tcDe4);
        g.gMonoPadrao.vIBSMono = Decimal(p, "vIBSMono", tcDe2);
        g.gMonoPadrao.vCBSMono = Decimal(p, "vCBSMono", tcDe2);
    }
    if (const TFisXmlNode* r = Filho(no, "gMonoReten")) {
        g.gMonoReten.qBCMonoReten = Decimal(r, "qBCMonoReten", tcDe4);
        g.gMonoReten.adRemIBSReten = Decimal(r, "adRemIBSReten", tcDe4);
        g.gMonoReten.vIBSMonoReten = Decimal(r, "vIBSMonoReten", tcDe2);
        g.gMonoReten.adRemCBSReten = Decimal(r, "adRemCBSReten", tcDe4);
        g.gMonoReten.vCBSMonoReten = Decimal(r, "vCBSMonoReten", tcDe2);
    }
    if (const TFisXmlNode* r = Filho(no, "gMonoRet")) {
        g.gMonoRet.qBCMonoRet = Decimal(r, "qBCMonoRet", tcDe4);
        g.gMonoRet.adRemIBSRet = Decimal(r, "adRemIBSRet", tcDe4);
        g.gMonoRet.vIBSMonoRet = Decimal(r, "vIBSMonoRet", tcDe2);
        g.gMonoRet.adRemCBSRet = Decimal(r, "adRemCBSRet", tcDe4);
        g.gMonoRet.vCBSMonoRet = Decimal(r, "vCBSMonoRet", tcDe2);
    }
    if (const TFisXmlNode* d = Filho(no, "gMonoDif")) {
        g.gMonoDif.pDifIBS = Decimal(d, "pDifIBS", tcDe4);
        g.gMonoDif.vIBSMonoDif = Decimal(d, "vIBSMonoDif", tcDe2);
        g.gMonoDif.pDifCBS = Decimal(d, "pDifCBS", tcDe4);
        g.gMonoDif.vCBSMonoDif = Decimal(d, "vCBSMonoDif", tcDe2);
    }
    // Direct children of the group, assigned on each call and not computed from the subgroups
    // above; 0 when missing.
    g.vTotIBSMonoItem = Decimal(no, "vTotIBSMonoItem", tcDe2);
    g.vTotCBSMonoItem = Decimal(no, "vTotCBSMonoItem", tcDe2);
}

// Only appends, so the caller empties refs first. The text is that of the repeated tag itself, not
// of a child: two refDFeAnt tags give two entries, equal keys included, and no tag gives none.
void TNFeXmlReader::LerReferenciasDFe(const TFisXmlNode* no, const char* nome,
                                      TDFErefCollection& refs) {
    for (const TFisXmlNode* ref : Filhos(no, nome))
        refs.New().refDFEChave = ObterConteudo(ref, tcStr).toString();
}

// Writes straight to FNFe->Ide, so the model must be set before the call. The lists are emptied
// before the groups are looked for: a document without the groups leaves both lists empty, while
// the codes and pRedutor of gCompraGov keep what they had.
void TNFeXmlReader::LerGruposReformaIde(const TFisXmlNode* ide) {
    TIde& destino = FNFe->Ide;
    // Emptied first, as every collection this reader fills: a model read twice
    // holds each key once.
    destino.gCompraGov.refDFeAnt.Clear();
    destino.gPagAntecipado.refNFe.Clear();
    if (const TFisXmlNode* gov = Filho(ide, "gCompraGov")) {
        TgCompraGov& g = destino.gCompraGov;
        g.tpEnteGov = CodigoParaTpEnteGovEstrito(Texto(gov, "tpEnteGov"));
        g.pRedutor = Decimal(gov, "pRedutor", tcDe4);
        g.tpOperGov = CodigoParaTpOperGovEstrito(Texto(gov, "tpOperGov"));
        LerReferenciasDFe(gov, "refDFeAnt", g.refDFeAnt);
    }
    if (const TFisXmlNode* pag = Filho(ide, "gPagAntecipado"))
        LerReferenciasDFe(pag, "refNFe", destino.gPagAntecipado.refNFe);
}

void TNFeXmlReader::LerGruposReformaTotal(const TFisXmlNode* total) {
    TTotal& destino = FNFe->Total;
    if (const TFisXmlNode* is = Filho(total, "ISTot"))
        destino.ISTot.vIS = Decimal(is, "vIS", tcDe2);
    // ISTot is handled before this lookup because the return below ends the method: a document
    // with ISTot alone still gets its vIS read.
    const TFisXmlNode* no = Filho(total, "IBSCBSTot");
    if (!no)
        return;
    TIBSCBSTot& t = destino.IBSCBSTot;
    t.vBCIBSCBS = Decimal(no, "vBCIBSCBS", tcDe2);
    // The tags gIBSUF and gIBSMun go to members named gIBSUFTot and gIBSMunTot. The amounts of
    // gIBS itself are read beside them, not summed from them.
    if (const TFisXmlNode* ibs = Filho(no, "gIBS")) {
        if (const TFisXmlNode* uf = Filho(ibs, "gIBSUF")) {
            t.gIBS.gIBSUFTot.vDif = Decimal(uf, "vDif", tcDe2);
            t.gIBS.gIBSUFTot.vDevTrib = Decimal(uf, "vDevTrib", tcDe2);
            t.gIBS.gIBSUFTot.vIBSUF = Decimal(uf, "vIBSUF", tcDe2);
        }
        if (const TFisXmlNode* mun = Filho(ibs, "gIBSMun")) {
            t.gIBS.gIBSMunTot.vDif = Decimal(mun, "vDif", tcDe2);
            t.gIBS.gIBSMunTot.vDevTrib = Decimal(mun, "vDevTrib", tcDe2);
            t.gIBS.gIBSMunTot.vIBSMun = Decimal(mun, "vIBSMun", tcDe2);
        }
        t.gIBS.vIBS = Decimal(ibs, "vIBS", tcDe2);
        t.gIBS.vCredPres = Decimal(ibs, "vCredPres", tcDe2);
        t.gIBS.vCredPresCondSus = Decimal(ibs, "vCredPresCondSus", tcDe2);
    }
    if (const TFisXmlNode* cbs = Filho(no, "gCBS")) {
        t.gCBS.vDif = Decimal(cbs, "vDif", tcDe2);
        t.gCBS.vDevTrib = Decimal(cbs, "vDevTrib", tcDe2);
        t.gCBS.vCBS = Decimal(cbs, "vCBS", tcDe2);
        t.gCBS.vCredPres = Decimal(cbs, "vCredPres", tcDe2);
        t.gCBS.vCredPresCondSus = Decimal(cbs, "vCredPresCondSus", tcDe2);
    }
    if (const TFisXmlNode* mono = Filho(no, "gMono")) {
        t.gMono.vIBSMono = Decimal(mono, "vIBSMono", tcDe2);
        t.gMono.vCBSMono = Decimal(mono, "vCBSMono", tcDe2);
        t.gMono.vIBSMonoReten = Decimal(mono, "vIBSMonoReten", tcDe2);
        t.gMono.vCBSMonoReten = Decimal(mono, "vCBSMonoReten", tcDe2);
        t.gMono.vIBSMonoRet = Decimal(mono, "vIBSMonoRet", tcDe2);
        t.gMono.vCBSMonoRet = Decimal(mono, "vCBSMonoRet", tcDe2);
    }
    if (const TFisXmlNode* estorno = Filho(no, "gEstornoCred"))
        LerGEstornoCred(estorno, t.gEstornoCred);
}

} // namespace velk
