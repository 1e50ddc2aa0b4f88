// Tax head of an item (imposto) and its ICMS group.
#include "UNFeXmlWriter.h"
#include "UNFeXmlWriterUtil.h"

#include <QHash>

namespace velk {

using namespace nfexml;

namespace {

// Builds the imposto element of one item and, inside it, the ICMS element with a single group
// named after the tax code. GerarImposto decides which taxes the kind of document carries and
// calls their builders in layout order. GerarICMS chooses the group from the issuer's regime and
// the item's CST or CSOSN, then fills it with short local functions that fix format and length and
// take ID and description from one table keyed by tag. Layout version, forced-tag options and
// positive amounts decide the optional blocks. A regime or code without a group raises an alert
// and gives null instead of an element.
struct TCampoICMS {
    const char* ID;
    const char* Descricao;
};

// Field IDs and descriptions of the ICMS groups: every group carries the same
// ones for the same tag.
const QHash<QString, TCampoICMS>& CamposICMS() {
    // Built once, on the first call, and shared afterwards. The key is the exact XML tag, case
    // included, so a new field in GerarICMS needs its row here to have an ID and a description.
    static const QHash<QString, TCampoICMS> campos = {
        {"orig", {"N11", "Origem da mercadoria"}},
        {"CST", {"N12", "Tributação do ICMS"}},
        {"CSOSN", {"N12a", "Código de Situação da Operação – Simples Nacional"}},
        {"modBC", {"N13", "Modalidade de determinação da BC do ICMS"}},
        {"pRedBC", {"N14", "Percentual da Redução de BC"}},
        {"cBenefRBC", {"N14a", "Código de Benefício Fiscal na UF aplicado ao item"}},
        {"vBC", {"N15", "Valor da BC do ICMS"}},
        {"pICMS", {"N16", "Alíquota do imposto"}},
        {"vICMSOp", {"N16a", "Valor do ICMS da Operação"}},
        {"pDif", {"N16b", "Percentual do diferimento"}},
        {"vICMSDif", {"N16c", "Valor do ICMS diferido"}},
        {"vICMS", {"N17", "Valor do ICMS"}},
        {"vBCFCP", {"N17a", "Valor da Base de Cálculo do FCP"}},
        {"pFCP", {"N17b", "Percentual do Fundo de Combate à Pobreza (FCP)"}},
        {"vFCP", {"N17c", "Valor do Fundo de Combate à Pobreza (FCP)"}},
        {"pFCPDif", {"N17d", "Percentual do diferimento do FCP"}},
        {"vFCPDif", {"N17e", "Valor do FCP diferido"}},
        {"vFCPEfet", {"N17f", "Valor efetivo do FCP"}},
        {"modBCST", {"N18", "Modalidade de determinação da BC do ICMS ST"}},
        {"pMVAST", {"N19", "Percentual da margem de valor Adicionado do ICMS ST"}},
        {"pRedBCST", {"N20", "Percentual da Redução de BC do ICMS ST"}},
        {"vBCST", {"N21", "Valor da BC do ICMS ST"}},
        {"pICMSST", {"N22", "Alíquota do imposto do ICMS ST"}},
        {"vICMSST", {"N23", "Valor do ICMS ST"}},
        {"vBCFCPST", {"N23a", "Valor da Base de Cálculo do FCP retido por ST"}},
        {"pFCPST", {"N23b", "Percentual do FCP retido por Substituição Tributária"}},
        {"vFCPST", {"N23d", "Valor do FCP retido por Substituição Tributária"}},
        {"UFST", {"N24", "UF para qual é devido o ICMS ST"}},
        {"pBCOp", {"N25", "Percentual da BC operação própria"}},
        {"vBCSTRet", {"N26", "Valor da BC do ICMS ST retido"}},
        {"pST", {"N26a", "Alíquota suportada pelo Consumidor Final"}},
        {"vICMSSubstituto", {"N26b", "Valor do ICMS próprio do Substituto"}},
        {"vICMSSTRet", {"N27", "Valor do ICMS ST retido"}},
        {"vBCFCPSTRet", {"N27a", "Valor da Base de Cálculo do FCP retido anteriormente por ST"}},
        {"pFCPSTRet", {"N27b", "Percentual do FCP retido anteriormente por ST"}},
        {"vFCPSTRet", {"N27d", "Valor do FCP retido anteriormente por ST"}},
        {"motDesICMS", {"N28", "Motivo da desoneração do ICMS"}},
        {"vICMSDeson", {"N28a", "Valor do ICMS desonerado"}},
        {"indDeduzDeson", {"N28b", "Indica se o valor do ICMS desonerado deduz do item"}},
        {"pCredSN", {"N29", "Alíquota aplicável de cálculo do crédito (Simples Nacional)"}},
        {"vCredICMSSN", {"N30", "Valor crédito do ICMS que pode ser aproveitado"}},
        {"vBCSTDest", {"N31", "Valor da BC do ICMS ST da UF destino"}},
        {"vICMSSTDest", {"N32", "Valor do ICMS ST da UF destino"}},
        {"vICMSSTDeson", {"N33a", "Valor do ICMS-ST desonerado"}},
        {"motDesICMSST", {"N33b", "Motivo da desoneração do ICMS-ST"}},
        {"pRedBCEfet", {"N34", "Percentual de redução da base de cálculo efetiva"}},
        {"vBCEfet", {"N35", "Valor da base de cálculo efetiva"}},
        {"pICMSEfet", {"N36", "Alíquota do ICMS efetiva"}},
        {"vICMSEfet", {"N37", "Valor do ICMS efetivo"}},
        {"qBCMono", {"N37a", "Quantidade tributada com ICMS monofásico próprio"}},
        {"adRemICMS", {"N38", "Alíquota ad rem do ICMS monofásico próprio"}},
        {"vICMSMono", {"N39", "Valor do ICMS monofásico próprio"}},
        {"qBCMonoReten", {"N39a", "Quantidade tributada com ICMS monofásico sujeito a retenção"}},
        {"adRemICMSReten", {"N40", "Alíquota ad rem do ICMS monofásico sujeito a retenção"}},
        {"vICMSMonoReten", {"N41", "Valor do ICMS monofásico sujeito a retenção"}},
        {"pRedAdRem", {"N41a", "Percentual de redução do valor da alíquota ad rem"}},
        {"motRedAdRem", {"N41b", "Motivo da redução do ad rem"}},
        {"vICMSMonoOp", {"N43", "Valor do ICMS monofásico da operação"}},
        {"vICMSMonoDif", {"N45", "Valor do ICMS monofásico diferido"}},
        {"qBCMonoRet", {"N43a", "Quantidade tributada com ICMS monofásico retido anteriormente"}},
        {"adRemICMSRet", {"N44", "Alíquota ad rem do ICMS monofásico retido anteriormente"}},
        {"vICMSMonoRet", {"N45a", "Valor do ICMS monofásico retido anteriormente"}},
    };
    return campos;
}

// Works on Currency, with Currency() as the zero to compare against. Negative values do not open a
// block: {0, -1} gives false.
bool AlgumPositivo(std::initializer_list<Currency> valores) {
    for (Currency v : valores)
        if (v > Currency())
            return true;
    return false;
}

} // namespace

// Idx is used directly as an index into Det, so it must point to an existing item. Children are
// appended in the order of the calls, and a builder's null for a tax that does not apply is passed
// on untested.
TFisXmlElemento TNFeXmlWriter::GerarImposto(int Idx) {
    const TNFe& nfe = *FNFe;
    const TIde& ide = nfe.Ide;
    const TImposto& imposto = nfe.Det[Idx].Imposto;
    const double versao = nfe.infNFe.Versao;
    auto no = CreateWriterElement(QStringLiteral("imposto"));
    no->AppendChild(AppendTypedField(tcDe2, "M02", "vTotTrib", 1, 15, opt,
                                     QVariant::fromValue(imposto.vTotTrib),
                                     "Valor aproximado total de tributos"));

    // Credit notes, debit notes and receipts of payment in a government purchase leave out the
    // older taxes, but four note types bring them back. A note with fnCredito and tcRetorno fails
    // the bracketed part and still gets true from the second; fnDebito with tdPerdaEmEstoque does
    // likewise.
    const bool classicos = (ide.finNFe != fnCredito && ide.finNFe != fnDebito &&
                            ide.gCompraGov.tpOperGov != togRecebimentoPag) ||
                           ide.tpNFCredito == tcRetorno || ide.tpNFCredito == tcReducaoValores ||
                           ide.tpNFCredito == tcRetornoRecusaParcial ||
                           ide.tpNFDebito == tdPerdaEmEstoque;
    if (classicos) {
        // A set ISSQN situation marks the item as a service in any version. The service list code
        // alone is enough only above 3.00: it counts in 3.10 but not in 3.00.
        const bool servico = imposto.ISSQN.cSitTrib != ISSQNcSitTribVazio ||
                             (versao > 3.00 && !imposto.ISSQN.cListServ.isEmpty());
        if (servico) {
            // From 3.00 on a service may carry IPI beside ISSQN, and IPI goes first. Older layouts
            // get ISSQN alone in this branch.
            if (versao >= 3.00)
                no->AppendChild(GerarIPI(Idx));
            no->AppendChild(GerarISSQN(Idx));
        } else {
            // Goods take ICMS, IPI and import tax. GerarICMS can return null after raising its
            // alert, and the remaining taxes are built all the same.
            no->AppendChild(GerarICMS(Idx));
            no->AppendChild(GerarIPI(Idx));
            no->AppendChild(GerarII(Idx));
        }
        // Common to services and goods, which is why the four calls stand after the choice between
        // ISSQN and ICMS.
        no->AppendChild(GerarPIS(Idx));
        no->AppendChild(GerarPISST(Idx));
        no->AppendChild(GerarCOFINS(Idx));
        no->AppendChild(GerarCOFINSST(Idx));
        // The interstate share to the destination state is recognised by its sharing percentage;
        // with pICMSInterPart at zero its other values are not looked at.
        if (imposto.ICMSUFDest.pICMSInterPart > Currency())
            no->AppendChild(GerarICMSUFDest(Idx));
    }
    // The tax-reform groups go with every document, credit and debit notes too.
    no->AppendChild(GerarIS(imposto.ISel));
    // This call can also raise the flag that GerarIBSCBSTot needs, so imposto must be built for
    // the items before the document totals.
    no->AppendChild(GerarIBSCBS(imposto.IBSCBS));
    return no;
}

// Gives the ending of the group name, not the code itself: several codes may share one group, and
// GerarICMS then writes the real code in the CST field. An empty result means that no group
// exists.
QString TNFeXmlWriter::CSTParaGrupoICMS(TCSTIcms CST) const {
    switch (CST) {
    case cst00:
        return QStringLiteral("00");
    case cst02:
        return QStringLiteral("02");
    case cst10:
        return QStringLiteral("10");
    case cst15:
        return QStringLiteral("15");
    case cst20:
        return QStringLiteral("20");
    case cst30:
        return QStringLiteral("30");
    // Codes 40, 41 and 50 share the group ICMS40; an item with cst41 gives ICMS40 with 41 inside.
    case cst40:
    case cst41:
    case cst50:
        return QStringLiteral("40");
    case cst51:
        return QStringLiteral("51");
    case cst53:
        return QStringLiteral("53");
    case cst60:
        return QStringLiteral("60");
    case cst61:
        return QStringLiteral("61");
    case cst70:
        return QStringLiteral("70");
    case cst80:
        return QStringLiteral("80");
    case cst81:
        return QStringLiteral("81");
    case cst90:
        return QStringLiteral("90");
    case cstPart10:
    case cstPart90:
        return QStringLiteral("Part");
    case cstRep41:
        return QStringLiteral("ST");
    case cstRep60:
        // The group name for this code depends on the layout: version 3.10 gives ICMS60 and 4.00
        // gives ICMSST. The fields written by GerarICMS come from the cstRep60 branch in both
        // cases.
        return FNFe->infNFe.Versao < 4.00 ? QStringLiteral("60") : QStringLiteral("ST");
    // GerarICMS turns this empty suffix into an alert and a null, so a code added to the
    // enumeration stays unwritten until it has a case here.
    default:
        return {};
    }
}

// The option names the environment in which a tag is forced. fgtSomenteProducao gives true under
// taProducao and false under taHomologacao; fgtSempre gives true in both.
static bool ForcaTag(TForcarGeracaoTag opcao, TFisTipoAmbiente ambiente) {
    return opcao == fgtSempre || (opcao == fgtSomenteProducao && ambiente == taProducao) ||
           (opcao == fgtSomenteHomologacao && ambiente == taHomologacao);
}

// When it answers 1, GerarICMS writes the retained-tax block even with zero amounts and makes
// vICMSSubstituto required in it.
int TNFeXmlWriter::DeveGerarTagRejeicao938() const {
    const auto& opcoes = const_cast<TNFeXmlWriter*>(this)->Opcoes();
    return ForcaTag(opcoes.ForcarGerarTagRejeicao938, FNFe->Ide.tpAmb) ? 1 : 0;
}

// Applies to sales to a final consumer alone; for other buyers the option has no effect. An answer
// of 1 makes GerarICMS write the effective-rate block with zeros if need be.
int TNFeXmlWriter::DeveGerarTagRejeicao906() const {
    if (FNFe->Ide.indFinal != cfConsumidorFinal)
        return 0;
    const auto& opcoes = const_cast<TNFeXmlWriter*>(this)->Opcoes();
    return ForcaTag(opcoes.ForcarGerarTagRejeicao906, FNFe->Ide.tpAmb) ? 1 : 0;
}

TFisXmlElemento TNFeXmlWriter::GerarICMS(int Idx) {
    const TNFe& nfe = *FNFe;
    const TICMS& icms = nfe.Det[Idx].Imposto.ICMS;
    const double versao = nfe.infNFe.Versao;
    // Version limits are read once here. A version of 4.00 sets all three flags, 3.10 sets v310
    // and v300, and 3.00 sets only v300.
    const bool v400 = versao >= 4.00, v310 = versao >= 3.10, v300 = versao >= 3.00;
    const bool f938 = DeveGerarTagRejeicao938() != 0;
    const bool f906 = DeveGerarTagRejeicao906() != 0;

    // These single-phase codes are identified by CST under every regime. An issuer under
    // crtSimplesNacional with cst61 therefore gets ICMS61 and not an ICMSSN group.
    const bool monofasico =
        icms.CST == cst02 || icms.CST == cst15 || icms.CST == cst53 || icms.CST == cst61;
    const TpcnCRT crt = nfe.Emit.CRT;
    // A Simples issuer over the revenue limit counts as normal regime here and uses CST, not
    // CSOSN.
    const bool normal = crt == crtSimplesExcessoReceita || crt == crtRegimeNormal;
    const bool simples = crt == crtSimplesNacional || crt == crtMEI;

    QString grupo;
    if (monofasico || normal) {
        const QString sufixo = CSTParaGrupoICMS(icms.CST);
        if (sufixo.isEmpty()) {
            // No group of the layout takes this code: say so instead of
            // writing a group the schema does not know.
            AddWriterAlert("N12", "CST", "Tributação do ICMS", kInvalido);
            return nullptr;
        }
        grupo = QStringLiteral("ICMS") + sufixo;
    } else if (simples) {
        grupo = QStringLiteral("ICMSSN") + CSOSNParaGrupoICMSSN(icms.CSOSN);
    } else {
        // Reached when the regime is none of the four known ones and the code is not single-phase.
        // Without a regime there is no way to choose between CST and CSOSN, so nothing is built.
        AddWriterAlert("C21", "CRT", "Código de Regime Tributário", kInvalido);
        return nullptr;
    }

    auto no = CreateWriterElement(QStringLiteral("ICMS"));
    // The group is attached to ICMS before it has any fields; the local functions below fill it
    // through g, while no is what the method returns.
    auto g = no->AppendChild(CreateWriterElement(grupo));

    // The single way into the group for the fields below, so that format, limits and table lookup
    // are applied alike. The order of the calls is the order of the XML children.
    auto campo = [&](TFisTipoCampo tipo, const QString& tag, int min, int max, int16_t occ,
                     const QVariant& valor) {
        // A tag without a row in the table gets an empty ID and description: the field is still
        // written, but an alert about it would lack both.
        const TCampoICMS c = CamposICMS().value(tag, {"", ""});
        g->AppendChild(AppendTypedField(tipo, QUtf8StringView(c.ID), tag, min, max, occ, valor,
                                        QUtf8StringView(c.Descricao)));
    };
    auto S = [&](const QString& tag, int min, int max, int16_t occ, const QString& codigo) {
        campo(tcStr, tag, min, max, occ, codigo);
    };
    auto V = [&](const QString& tag, Currency valor, int16_t occ = req) {
        campo(tcDe2, tag, 1, 15, occ, QVariant::fromValue(valor));
    };
    // Percentages follow the writer's setting: up to 7 places when FpUsar_tcDe4 is on, otherwise
    // 5. Fields that must keep two decimals regardless call campo with tcDe2 directly.
    auto P = [&](const QString& tag, Currency valor, int16_t occ = req) {
        campo(FormatoValor4ou2, tag, 1, FpUsar_tcDe4 ? 7 : 5, occ, QVariant::fromValue(valor));
    };
    // Quantities use four decimals and up to 15 places. A below has the same decimals but stops at
    // 7, for rates per unit.
    auto Q = [&](const QString& tag, Currency valor, int16_t occ = req) {
        campo(tcDe4, tag, 1, 15, occ, QVariant::fromValue(valor));
    };
    auto A = [&](const QString& tag, Currency valor, int16_t occ = req) {
        campo(tcDe4, tag, 1, 7, occ, QVariant::fromValue(valor));
    };
    auto modBC = [&](int16_t occ = req) {
        S("modBC", 1, 1, occ, DeterminacaoBaseIcmsParaTexto(icms.modBC));
    };

    // Blocks shared by several groups.
    auto FCP = [&] {
        V("vBCFCP", icms.vBCFCP);
        P("pFCP", icms.pFCP);
        V("vFCP", icms.vFCP);
    };
    // Margin and base reduction are optional, while mode, base, rate and value are required once
    // the block is written.
    auto ST = [&] {
        S("modBCST", 1, 1, req, DeterminacaoBaseIcmsSTParaTexto(icms.modBCST));
        P("pMVAST", icms.pMVAST, opt);
        P("pRedBCST", icms.pRedBCST, opt);
        V("vBCST", icms.vBCST);
        P("pICMSST", icms.pICMSST);
        V("vICMSST", icms.vICMSST);
    };
    auto FCPST = [&] {
        V("vBCFCPST", icms.vBCFCPST);
        P("pFCPST", icms.pFCPST);
        V("vFCPST", icms.vFCPST);
    };
    auto desoneracao = [&] {
        V("vICMSDeson", icms.vICMSDeson);
        S("motDesICMS", 1, 2, req, MotivoDesoneracaoICMSParaTexto(icms.motDesICMS));
        // The indicator for deducting the relief from the item exists from 4.00 on; older layouts
        // end the block with the reason.
        if (v400)
            S("indDeduzDeson", 1, 1, opt, IndicadorExParaTexto(icms.indDeduzDeson));
    };
    auto desoneracaoST = [&] {
        V("vICMSSTDeson", icms.vICMSSTDeson);
        S("motDesICMSST", 1, 2, req, MotivoDesoneracaoICMSParaTexto(icms.motDesICMSST));
    };
    auto operacaoPropria = [&] {
        P("pBCOp", icms.pBCOp);
        S("UFST", 2, 2, req, icms.UFST);
    };
    // Up to 3.10 the block is just base and value. From 4.00 the rate and the substitute's own tax
    // stand between them, so the value must remain the last call.
    auto retido = [&] {
        V("vBCSTRet", icms.vBCSTRet);
        if (v400) {
            P("pST", icms.pST);
            V("vICMSSubstituto", icms.vICMSSubstituto, f938 ? req : opt);
        }
        V("vICMSSTRet", icms.vICMSSTRet);
    };
    auto FCPSTRet = [&] {
        V("vBCFCPSTRet", icms.vBCFCPSTRet);
        P("pFCPSTRet", icms.pFCPSTRet);
        V("vFCPSTRet", icms.vFCPSTRet);
    };
    auto efetivo = [&] {
        P("pRedBCEfet", icms.pRedBCEfet);
        V("vBCEfet", icms.vBCEfet);
        P("pICMSEfet", icms.pICMSEfet);
        V("vICMSEfet", icms.vICMSEfet);
    };
    auto creditoSN = [&] {
        P("pCredSN", icms.pCredSN);
        V("vCredICMSSN", icms.vCredICMSSN);
    };
    // For the FCP blocks one positive amount is enough, and the block is then written whole:
    // vBCFCP 100 with a zero rate and value still gives three fields. Most uses add a version test
    // of their own.
    const bool temFCP = AlgumPositivo({icms.vBCFCP, icms.pFCP, icms.vFCP});
    const bool temFCPST = AlgumPositivo({icms.vBCFCPST, icms.pFCPST, icms.vFCPST});
    const bool temFCPSTRet = AlgumPositivo({icms.vBCFCPSTRet, icms.pFCPSTRet, icms.vFCPSTRet});
    const bool temRetido =
        AlgumPositivo({icms.vBCSTRet, icms.pST, icms.vICMSSubstituto, icms.vICMSSTRet});
    const bool temEfetivo =
        AlgumPositivo({icms.pRedBCEfet, icms.vBCEfet, icms.pICMSEfet, icms.vICMSEfet});
    const bool temFCPDif = AlgumPositivo({icms.pFCPDif, icms.vFCPDif, icms.vFCPEfet});
    const bool temDeson = icms.vICMSDeson > Currency();
    const bool temDesonST = icms.vICMSSTDeson > Currency();
    auto FCPDif = [&] {
        P("pFCPDif", icms.pFCPDif);
        V("vFCPDif", icms.vFCPDif);
        // The effective value is optional, unlike the rate and value of the deferral before it.
        V("vFCPEfet", icms.vFCPEfet, opt);
    };

    // An unknown regime without a single-phase code has already returned, so this branch holds the
    // normal regimes and the single-phase codes of any regime. What remains after it is Simples
    // with a CSOSN.
    if (!simples || monofasico) {
        S("orig", 1, 1, req, OrigemMercadoriaParaTexto(icms.orig));
        S("CST", 2, 2, req, CSTIcmsParaTexto(icms.CST));
        switch (icms.CST) {
        case cst00:
            modBC();
            V("vBC", icms.vBC);
            P("pICMS", icms.pICMS);
            V("vICMS", icms.vICMS);
            // This group carries FCP without its base, so the shared FCP block does not fit and
            // vBCFCP is not part of the test.
            if (v400 && AlgumPositivo({icms.pFCP, icms.vFCP})) {
                P("pFCP", icms.pFCP);
                V("vFCP", icms.vFCP);
            }
            break;
        case cst10:
        case cstPart10: {
            const bool part = icms.CST == cstPart10;
            // The sharing fields belong to cstPart10 by nature; a plain cst10 gets them as soon as
            // a state or a percentage is filled. With UFST "SP" and pBCOp 0, both fields are
            // written.
            const bool propria = !icms.UFST.isEmpty() || !icms.pBCOp.EhZero() || part;
            modBC();
            V("vBC", icms.vBC);
            if (propria)
                campo(tcDe2, "pRedBC", 1, 5, opt, QVariant::fromValue(icms.pRedBC));
            P("pICMS", icms.pICMS);
            V("vICMS", icms.vICMS);
            if (v400 && temFCP)
                FCP();
            ST();
            if (v400 && temFCPST)
                FCPST();
            if (propria)
                operacaoPropria();
            if (v400 && temDesonST)
                desoneracaoST();
            // Relief of the own tax is limited to the sharing variant here, while relief of the
            // substituted tax above is open to both codes.
            if (v400 && temDeson && part)
                desoneracao();
            break;
        }
        case cst20:
            modBC();
            P("pRedBC", icms.pRedBC);
            V("vBC", icms.vBC);
            P("pICMS", icms.pICMS);
            V("vICMS", icms.vICMS);
            if (v400 && temFCP)
                FCP();
            // Relief fields are written from 3.10 on; in an older layout the amount stays out of
            // this group.
            if (temDeson && v310)
                desoneracao();
            break;
        case cst30:
            ST();
            if (v400 && temFCPST)
                FCPST();
            if (v310 && temDeson)
                desoneracao();
            break;
        case cst40:
        case cst41:
        case cst50:
            // From 3.10 on the relief has a required value and reason. Earlier layouts used vICMS
            // itself for the exempted amount, with a reason of one character when that amount is
            // positive.
            if (v310) {
                if (temDeson)
                    desoneracao();
            } else {
                V("vICMS", icms.vICMS, opt);
                if (icms.vICMS > Currency())
                    S("motDesICMS", 1, 1, opt, MotivoDesoneracaoICMSParaTexto(icms.motDesICMS));
            }
            break;
        case cst51: {
            const int cUF = nfe.Ide.cUF;
            // For the state codes 33, 35 and 41 the deferral fields are required and so go out
            // even when empty of value; for the other states they are optional. With cUF 35, U is
            // req; with cUF 31, it is opt.
            const int16_t U = (cUF == 33 || cUF == 35 || cUF == 41) ? req : opt;
            // An unset mode is skipped even where U is required, so that no code is written for a
            // choice that was not made.
            if (icms.modBC != dbiNenhum)
                modBC(U);
            P("pRedBC", icms.pRedBC, U);
            S("cBenefRBC", 8, 10, opt, icms.cBenefRBC);
            V("vBC", icms.vBC, U);
            P("pICMS", icms.pICMS, U);
            V("vICMSOp", icms.vICMSOp, U);
            P("pDif", icms.pDif, U);
            V("vICMSDif", icms.vICMSDif, U);
            V("vICMS", icms.vICMS, U);
            if (v400 && temFCP)
                FCP();
            if (v400 && temFCPDif)
                FCPDif();
            break;
        }
        case cst60:
            // Layouts below 2.00 know only these two fields for retained tax, under the names
            // without Ret, and leave the switch at once.
            if (versao < 2.00) {
                V("vBCST", icms.vBCST);
                V("vICMSST", icms.vICMSST);
                break;
            }
            // A forced tag opens this block without any retained amount: its required fields then
            // go out with zeros, which is the purpose of f938.
            if (temRetido || f938)
                retido();
            if (v400 && temFCPSTRet)
                FCPSTRet();
            if (v400 && (temEfetivo || f906))
                efetivo();
            break;
        case cst70:
            modBC();
            P("pRedBC", icms.pRedBC);
            V("vBC", icms.vBC);
            P("pICMS", icms.pICMS);
            V("vICMS", icms.vICMS);
            if (v400 && temFCP)
                FCP();
            // Own tax and its FCP must be complete before the substitution block begins, and the
            // two reliefs follow in the same order, own tax first.
            ST();
            if (v400 && temFCPST)
                FCPST();
            if (v300 && temDeson)
                desoneracao();
            if (v400 && temDesonST)
                desoneracaoST();
            break;
        case cst90:
        case cstPart90: {
            const bool c90 = icms.CST == cst90;
            // In this open group each block depends on its own amounts. Own tax needs a base or a
            // value; a rate by itself does not open it.
            if (AlgumPositivo({icms.vBC, icms.vICMS})) {
                modBC();
                V("vBC", icms.vBC);
                P("pRedBC", icms.pRedBC, opt);
                S("cBenefRBC", 8, 10, opt, icms.cBenefRBC);
                P("pICMS", icms.pICMS);
                // Deferral inside the own-tax block is for cst90 and 4.00 only; the sharing
                // variant goes straight from the rate to vICMS.
                if (v400 && c90 && AlgumPositivo({icms.vICMSOp, icms.pDif, icms.vICMSDif})) {
                    V("vICMSOp", icms.vICMSOp);
                    P("pDif", icms.pDif);
                    V("vICMSDif", icms.vICMSDif);
                }
                V("vICMS", icms.vICMS);
            }
            // The fields are spelled out instead of calling FCP because they are optional here,
            // whereas the shared block makes them required.
            if (v400 && c90 && temFCP) {
                V("vBCFCP", icms.vBCFCP, opt);
                P("pFCP", icms.pFCP, opt);
                V("vFCP", icms.vFCP, opt);
            }
            if (v400 && temFCPDif)
                FCPDif();
            // The substitution rate counts too, so pICMSST 18 with no base or value still opens
            // the block.
            if (AlgumPositivo({icms.vBCST, icms.vICMSST, icms.pICMSST})) {
                S("modBCST", 1, 1, req, DeterminacaoBaseIcmsSTParaTexto(icms.modBCST));
                campo(tcDe2, "pMVAST", 1, 5, opt, QVariant::fromValue(icms.pMVAST));
                P("pRedBCST", icms.pRedBCST, opt);
                V("vBCST", icms.vBCST);
                P("pICMSST", icms.pICMSST);
                V("vICMSST", icms.vICMSST);
            }
            if (v400 && c90 && temFCPST) {
                V("vBCFCPST", icms.vBCFCPST, opt);
                P("pFCPST", icms.pFCPST, opt);
                V("vFCPST", icms.vFCPST, opt);
            }
            if (v310 && temDeson)
                desoneracao();
            // cstPart90 gets the sharing percentage and state in any case, cst90 only when one of
            // them is filled.
            if (!icms.UFST.isEmpty() || !icms.pBCOp.EhZero() || !c90)
                operacaoPropria();
            if (v400 && c90 && temDesonST)
                desoneracaoST();
            break;
        }
        case cstRep41:
        case cstRep60:
            // Written without the shared block, since the rate is optional here unless the tag is
            // forced, while retido makes it required. The amounts due to the destination state
            // follow further down.
            V("vBCSTRet", icms.vBCSTRet);
            if (v400) {
                P("pST", icms.pST, f938 ? req : opt);
                V("vICMSSubstituto", icms.vICMSSubstituto, f938 ? req : opt);
            }
            V("vICMSSTRet", icms.vICMSSTRet);
            // The amounts alone decide, with no version test, and zero fields inside the block are
            // optional.
            if (temFCPSTRet) {
                V("vBCFCPSTRet", icms.vBCFCPSTRet, opt);
                P("pFCPSTRet", icms.pFCPSTRet, opt);
                V("vFCPSTRet", icms.vFCPSTRet, opt);
            }
            V("vBCSTDest", icms.vBCSTDest);
            V("vICMSSTDest", icms.vICMSSTDest);
            if (temEfetivo || f906)
                efetivo();
            break;
        case cst02:
            Q("qBCMono", icms.qBCMono);
            A("adRemICMS", icms.adRemICMS);
            V("vICMSMono", icms.vICMSMono);
            break;
        case cst15:
            Q("qBCMono", icms.qBCMono);
            A("adRemICMS", icms.adRemICMS);
            V("vICMSMono", icms.vICMSMono);
            Q("qBCMonoReten", icms.qBCMonoReten);
            A("adRemICMSReten", icms.adRemICMSReten);
            V("vICMSMonoReten", icms.vICMSMonoReten);
            // The reduction fields hang on the quantity of the own tax: with qBCMono 0 and only a
            // retained quantity, neither the percentage nor its reason is written.
            if (!icms.qBCMono.EhZero()) {
                campo(tcDe2, "pRedAdRem", 1, 5, req, QVariant::fromValue(icms.pRedAdRem));
                S("motRedAdRem", 1, 1, req, MotRedAdRemParaTexto(icms.motRedAdRem));
            }
            break;
        case cst53:
            Q("qBCMono", icms.qBCMono);
            A("adRemICMS", icms.adRemICMS, opt);
            V("vICMSMonoOp", icms.vICMSMonoOp, opt);
            // A full deferral is written with two decimals: 100.00 takes 6 characters, within the
            // maximum of 7, while 100.0000 would take 8. A partial one such as 12.5000 takes 7.
            // FormatoAliq4ou2 is not local, so the choice remains set after this call.
            FormatoAliq4ou2 = icms.pDif == Currency::DeInteiro(100) ? tcDe2 : tcDe4;
            campo(FormatoAliq4ou2, "pDif", 1, 7, opt, QVariant::fromValue(icms.pDif));
            V("vICMSMonoDif", icms.vICMSMonoDif, opt);
            V("vICMSMono", icms.vICMSMono, opt);
            break;
        case cst61:
            Q("qBCMonoRet", icms.qBCMonoRet);
            A("adRemICMSRet", icms.adRemICMSRet);
            V("vICMSMonoRet", icms.vICMSMonoRet);
            break;
        default: // cst80, cst81: nothing after orig and CST
            break;
        }
        return no;
    }

    const TCSOSNIcms csosn = icms.CSOSN;
    // For these codes the origin is optional, for the remaining ones required; the CSOSN itself is
    // required throughout.
    const bool origOpcional = csosn == csosn102 || csosn == csosn103 || csosn == csosn300 ||
                              csosn == csosn400 || csosn == csosn900;
    S("orig", 1, 1, origOpcional ? opt : req, OrigemMercadoriaParaTexto(icms.orig));
    S("CSOSN", 3, 3, req, CSOSNIcmsParaTexto(csosn));
    switch (csosn) {
    case csosn101:
        creditoSN();
        break;
    case csosn201:
        // Code 201 differs from 202 and 203 by the credit at the end, which must come after the
        // substituted FCP.
        ST();
        if (v400 && temFCPST)
            FCPST();
        creditoSN();
        break;
    case csosn202:
    case csosn203:
        ST();
        if (v400 && temFCPST)
            FCPST();
        break;
    case csosn500:
        // Follows the rules of cst60 from 2.00 on: retained tax, retained FCP and effective rate,
        // with the same two options able to force their blocks.
        if (temRetido || f938)
            retido();
        if (v400 && temFCPSTRet)
            FCPSTRet();
        if (v400 && (temEfetivo || f906))
            efetivo();
        break;
    case csosn900:
        // Own tax, substitution, FCP and credit are tested separately, so any mix of them may
        // appear, but in this fixed order.
        if (AlgumPositivo({icms.vBC, icms.vICMS})) {
            modBC();
            V("vBC", icms.vBC);
            P("pRedBC", icms.pRedBC, opt);
            P("pICMS", icms.pICMS);
            V("vICMS", icms.vICMS);
        }
        // Base or value opens the substitution here; a filled pICMSST alone does not, unlike in
        // cst90.
        if (AlgumPositivo({icms.vBCST, icms.vICMSST}))
            ST();
        if (v400 && temFCPST)
            FCPST();
        // The credit depends on its percentage: with pCredSN 0, a filled vCredICMSSN is not
        // written.
        if (icms.pCredSN > Currency())
            creditoSN();
        break;
    default: // 102, 103, 300, 400 and the empty CSOSN: nothing more
        break;
    }
    return no;
}

} // namespace velk
