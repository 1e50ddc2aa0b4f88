/*
 * Builds the XML tree of an NF-e or NFC-e from a TNFe. GerarXml clears old alerts, derives the
 * access key, writes it back into the model and has GerarInfNFe append the groups in layout order;
 * supplement, signature and, with a protocol, the nfeProc wrapper follow. Group methods return
 * detached elements, or null when there is nothing to write, and ownership moves to the parent.
 * Doubtful values usually become alerts while the tag is still written; exceptions end the run.
 * GerarInfNFeSuplEAssinatura is a later step that needs the root and key left by GerarXml.
 */
#include "UNFeXmlWriter.h"

#include "UFisAssinatura.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisValidacao.h"
#include "UNFeXmlWriterUtil.h"

#include <QRegularExpression>

namespace velk {

using namespace nfexml;

namespace {

// Replaces the recipient's name in GerarDest when tpAmb is taHomologacao. The tax office expects
// this wording in test notes, so it must not be reworded or translated.
const QString kNomeHomologacaoDest =
    QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");

// Turns an offset in seconds into sign, hours and minutes. The sign is taken off first so that
// division and remainder work on a positive number: -12600 gives 12600 / 3600 = 3 and 1800 / 60 =
// 30, hence "-03:30". Zero gives "+00:00".
QString TextoFuso(int segundos) {
    const int abs = segundos < 0 ? -segundos : segundos;
    return QStringLiteral("%1%2:%3")
        .arg(QChar(segundos < 0 ? u'-' : u'+'))
        .arg(abs / 3600, 2, 10, QChar(u'0'))
        .arg((abs % 3600) / 60, 2, 10, QChar(u'0'));
}

// "ISENTO" stays as it is; any other registration is reduced to its digits.
QString InscricaoParaEscrita(const QString& IE) {
    // Blanks around the word are ignored in the comparison and do not reach the XML. The
    // comparison is case-sensitive.
    return IE.trimmed() == u"ISENTO" ? QStringLiteral("ISENTO") : Digitos(IE);
}

} // namespace

// Keeps the address of the caller's object, so the TNFe must outlive the writer. Changes made to
// it between two runs are seen by the next GerarXml, which in turn writes into it.
TNFeXmlWriter::TNFeXmlWriter(TNFe& AOwner) : FNFe(&AOwner) {
    Opcoes(); // the NF-e options exist from the start, with their defaults
}

TNFeXmlWriter::~TNFeXmlWriter() = default;

// Opcoes casts to TNFeXmlWriterOptions without a check, so this must return that type or one
// derived from it.
std::unique_ptr<TFisXmlWriterOptions> TNFeXmlWriter::CriarOpcoes() {
    return std::make_unique<TNFeXmlWriterOptions>();
}

TNFeXmlWriterOptions& TNFeXmlWriter::Opcoes() {
    return static_cast<TNFeXmlWriterOptions&>(TFisXmlWriter::Opcoes());
}

// The name is built from infNFe.ID, which GerarXml fills; before the first run it depends on
// whatever ID the model already holds.
QString TNFeXmlWriter::ObterNomeArquivo() const {
    return SomenteChave(FNFe->infNFe.ID) + QStringLiteral("-nfe.xml");
}

// Always gives two decimals, as the versao attribute needs: 4.0 becomes "4.00" and 3.1 becomes
// "3.10".
QString TNFeXmlWriter::VersaoTexto() const {
    return QString::number(FNFe->infNFe.Versao, 'f', 2);
}

// Records an alert and nothing more: the callers still write the entries beyond the limit.
void TNFeXmlWriter::AlertaOcorrencias(const QString& ID, const QString& TAG,
                                      const QString& Descricao, int maximo) {
    AddWriterAlert(ID, TAG, Descricao,
                   QStringLiteral("Número de ocorrências maior que o máximo permitido - Máximo ") +
                       QString::number(maximo));
}

// A null moment gives an empty text. Date and time take 19 characters and the offset adds 6, which
// makes the 25 that GerarIde asks for; without the offset it asks for 19. The zone comes from the
// source named by ModoDeteccao, and a malformed one throws.
QString TNFeXmlWriter::DataHoraComFuso(double dataHora, bool comFuso) const {
    const QDateTime momento = DiasParaDataHora(dataHora);
    if (momento.isNull())
        return {};
    QString texto = momento.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (!comFuso)
        return texto;

    // Stays empty for tzSistema. An empty answer from the state's zone or a blank manual setting
    // ends in the same place: the offset of the system.
    QString zona;
    switch (TimeZoneConf.ModoDeteccao) {
    case tzPCN:
        zona = TimeZoneDaUF(CodigoUFParaSigla(FNFe->Ide.cUF));
        break;
    case tzManual:
        zona = TimeZoneConf.TimeZoneStr.trimmed();
        break;
    case tzSistema:
        break;
    }
    if (zona.isEmpty()) {
        // The system's zone, with the offset it had at that wall-clock moment.
        QDateTime local(momento.date(), momento.time());
        return texto + TextoFuso(local.offsetFromUtc());
    }
    // "Z" is accepted as a setting but written as "+00:00", so that the text keeps its 25
    // characters.
    if (zona == u"Z")
        return texto + TextoFuso(0);
    static const QRegularExpression formato(QStringLiteral("^[+-]\\d{2}:\\d{2}$"));
    // The zone must be a sign, two digits, a colon and two digits: "-03:00" passes and "-3:00"
    // throws. During GerarXml this exception leaves the document empty.
    if (!formato.match(zona).hasMatch())
        throw EFisDFeException(QStringLiteral("Fuso horário inválido: \"%1\"").arg(zona));
    return texto + zona;
}

// Changes the variables of the caller, who passes copies when the model must stay as it is.
// Country 0 counts as 1058, Brazil. For another country the three values are replaced whatever the
// options say; filling in a missing code or name needs NormatizarMunicipios.
void TNFeXmlWriter::AjustarMunicipio(int& cMun, QString& xMun, QString& UF, int cPais) {
    if (cPais == 0)
        cPais = 1058;
    if (cPais != 1058) {
        cMun = 9999999;
        xMun = QStringLiteral("EXTERIOR");
        UF = QStringLiteral("EX");
    }
    TNFeXmlWriterOptions& opcoes = Opcoes();
    if (!opcoes.NormatizarMunicipios)
        return;
    // The two lookups exclude each other: without a code the search goes by name and state, with a
    // code but no name it goes by code. After the replacement for a foreign country the code is
    // 9999999 and the name is EXTERIOR, so neither runs.
    if (cMun == 0 && xMun != u"EXTERIOR") {
        cMun = ObterCodigoMunicipio(xMun, UF, opcoes.PathArquivoMunicipios);
    } else if (xMun.isEmpty() && cMun != 9999999) {
        ObterMunicipioPorCodigo(cMun, UF, xMun, opcoes.PathArquivoMunicipios, true);
    }
}

// Returns true or throws, never false. It also changes the model: infNFe.ID, Ide.cDV, Ide.cNF, the
// signature's URI and, through GerarDest, possibly the recipient's name and indIEDest. Alerts from
// the former run are dropped, so read them before calling again.
bool TNFeXmlWriter::GerarXml() {
    TNFe& nfe = *FNFe;
    // The flag is a member, so without this reset the value of an earlier run would carry over
    // into this one.
    FpGerarGrupoIBSCBSTot = false;
    ListaDeAlertas().clear();

    // The formats are fixed once, before any group is generated. Layouts 3.10 and 4.00 get tcDe4
    // and tcDe10, 2.00 gets tcDe2 and tcDe10, and a layout below 2.00 gets tcDe2 and tcDe4.
    const double versao = nfe.infNFe.Versao;
    FpUsar_tcDe4 = versao >= 3.10;
    FormatoValor4ou2 = FpUsar_tcDe4 ? tcDe4 : tcDe2;
    FormatoValor10ou4 = versao >= 2.00 ? tcDe10 : tcDe4;

    // The tree is built detached and becomes the document only when it is
    // whole: a failure half-way leaves an empty document, never a partial one.
    Document().Clear();
    try {
        // The key takes the tax office's CNPJ for a note it issued itself.
        const QString emitente = nfe.Avulsa.CNPJ.isEmpty() ? nfe.Emit.CNPJCPF : nfe.Avulsa.CNPJ;
        // The key has to exist before the tree is built, because the Id attribute of infNFe and
        // the cNF and cDV tags of GerarIde are taken from the fields set here.
        FpChaveNFe = MontarChaveAcesso(
            nfe.Ide.cUF, emitente, nfe.Ide.serie, DiasParaDataHora(nfe.Ide.dEmi), nfe.Ide.nNF,
            TipoEmissaoParaTexto(nfe.Ide.tpEmis).toInt(), nfe.Ide.cNF, nfe.Ide.modelo);
        nfe.infNFe.ID = QStringLiteral("NFe") + FpChaveNFe;
        nfe.Ide.cDV = ExtrairDigitoChave(FpChaveNFe);
        // Read back from the finished key, so the cNF tag agrees with the key whatever value went
        // in.
        nfe.Ide.cNF = ExtrairCodigoNumericoChave(FpChaveNFe);

        // The layout wants infNFe first, then the supplement, then the signature, so these steps
        // must keep their order.
        auto nfeNo = CreateWriterElement(QStringLiteral("NFe"), kNamespaceNFe);
        nfeNo->AppendChild(GerarInfNFe());
        nfeNo->AppendChild(GerarInfNFeSupl());

        if (EscreveAssinatura()) {
            // The signature points to the signed element by its Id, so this must be "#" followed
            // by the very text stored in infNFe.ID.
            nfe.signature.SetURI(QStringLiteral("#NFe") + FpChaveNFe);
            nfeNo->AppendChild(BuildSignatureNode(*this, nfe.signature));
        }

        // With a protocol number, nfeProc becomes the root and holds the NFe followed by the
        // protocol; otherwise the NFe is the root itself. Either way nfeNo is moved from, so it
        // cannot be used after this point.
        TFisXmlElemento raiz;
        if (!nfe.procNFe.nProt.isEmpty()) {
            raiz = CreateWriterElement(QStringLiteral("nfeProc"), kNamespaceNFe);
            raiz->SetAttribute(QStringLiteral("versao"), VersaoTexto());
            raiz->AppendChild(std::move(nfeNo));
            raiz->AppendChild(GerarProtNFe());
        } else {
            raiz = std::move(nfeNo);
        }
        Document().SetRoot(std::move(raiz));
    } catch (...) {
        // The exception goes on to the caller after the clean-up. The model is not rolled back:
        // ID, cDV and cNF keep their new values if they were already set.
        Document().Clear();
        throw;
    }
    return true;
}

// Children stand in the order they are appended, and the NF-e layout fixes that order, so a new
// group has to be inserted at its own place. Some of the methods called here can return null and
// are appended without a test, so AppendChild has to accept null.
TFisXmlElemento TNFeXmlWriter::GerarInfNFe() {
    TNFe& nfe = *FNFe;
    const double versao = nfe.infNFe.Versao;
    auto inf = CreateWriterElement(QStringLiteral("infNFe"));
    inf->SetAttribute(QStringLiteral("Id"), nfe.infNFe.ID);
    inf->SetAttribute(QStringLiteral("versao"), VersaoTexto());

    inf->AppendChild(GerarIde());
    inf->AppendChild(GerarEmit());
    if (!Vazio(nfe.Avulsa.CNPJ))
        inf->AppendChild(GerarAvulsa());
    // A note of another model than 65 gets a dest in any case. An NFC-e gets one when there is a
    // CNPJ or CPF, a foreign identification or the state EX; otherwise the buyer stays unnamed.
    if (!nfe.Dest.CNPJCPF.isEmpty() || !nfe.Dest.idEstrangeiro.isEmpty() ||
        nfe.Dest.EnderDest.UF == u"EX" || nfe.Ide.modelo != 65)
        inf->AppendChild(GerarDest());
    if (!Vazio(nfe.Retirada.xLgr))
        inf->AppendChild(GerarRetirada());
    if (!Vazio(nfe.Entrega.xLgr))
        inf->AppendChild(GerarEntrega());
    AnexaTodos(inf, GerarAutXML());
    AnexaTodos(inf, GerarDet());
    inf->AppendChild(GerarTotal());
    inf->AppendChild(GerarTransp());
    inf->AppendChild(GerarCobr());
    // Payments: one pag group from 4.00; one pag per payment for NFC-e of 3.x.
    if (versao >= 4.00 || (versao >= 3.00 && nfe.Ide.modelo != 55))
        AnexaTodos(inf, GerarPag());
    inf->AppendChild(GerarInfIntermed());
    inf->AppendChild(GerarInfAdic());
    inf->AppendChild(GerarExporta());
    inf->AppendChild(GerarCompra());
    inf->AppendChild(GerarCana());
    if (versao >= 4.00)
        inf->AppendChild(GerarInfRespTec());
    inf->AppendChild(GerarAgropecuario());
    return inf;
}

// Used both by GerarXml and by GerarInfNFeSuplEAssinatura. Without a QR code the whole group is
// dropped, and a filled urlChave is then not written either.
TFisXmlElemento TNFeXmlWriter::GerarInfNFeSupl() {
    const TinfNFeSupl& supl = FNFe->infNFeSupl;
    if (supl.qrCode.isEmpty())
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("infNFeSupl"));
    QString qrCode = supl.qrCode;
    // A text with "?p=" goes out as it is; another one is wrapped in a CDATA section. The wrapper
    // adds 12 characters to the text handed on with the limits 60 and 1000.
    if (!qrCode.contains(QStringLiteral("?p=")))
        qrCode = QStringLiteral("<![CDATA[") + qrCode + QStringLiteral("]]>");
    no->AppendChild(AppendTypedField(tcStr, "ZX02", "qrCode", 60, 1000, req, qrCode,
                                     "Texto com o QR-Code impresso no DANFE NFC-e.", false));
    if (FNFe->infNFe.Versao >= 4.00)
        no->AppendChild(AppendTypedField(
            tcStr, "ZX03", "urlChave", 21, 85, req, supl.urlChave,
            "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e", false));
    return no;
}

// --- identification --------------------------------------------------------------------

TFisXmlElemento TNFeXmlWriter::GerarIde() {
    // The order of the tags follows the layout and changes with the version, as do the tags
    // themselves. When adding one, place it by the layout and put it under the version test that
    // applies to it.
    TIde& ide = FNFe->Ide;
    const double versao = FNFe->infNFe.Versao;
    auto no = CreateWriterElement(QStringLiteral("ide"));

    no->AppendChild(AppendTypedField(tcInt, "B02", "cUF", 2, 2, req, ide.cUF, "Código IBGE da UF"));
    // This is the pattern of the checks in this class: the tag is already in the tree with its
    // value, and the failed check adds an alert beside it instead of throwing.
    if (!ValidarCodigoUF(ide.cUF))
        AddWriterAlert("B02", "cUF", "Código IBGE da UF", kInvalido);
    no->AppendChild(
        AppendTypedField(tcInt, "B03", "cNF", 8, 8, req, ide.cNF, "Código Numérico da Chave"));
    no->AppendChild(AppendTypedField(tcStr, "B04", "natOp", 1, 60, req, ide.natOp,
                                     "Descrição da Natureza da Operação"));
    // From 4.00 on the indicator is no longer a tag of ide; it belongs to the single payments,
    // where LerDetPag reads it.
    if (versao < 4.00)
        no->AppendChild(AppendTypedField(tcStr, "B05", "indPag", 1, 1, req,
                                         IndicadorPagamentoParaTexto(ide.indPag),
                                         "Indicador da forma de pagamento"));
    no->AppendChild(
        AppendTypedField(tcInt, "B06", "mod", 2, 2, req, ide.modelo, "Modelo do Documento Fiscal"));
    no->AppendChild(
        AppendTypedField(tcInt, "B07", "serie", 1, 3, req, ide.serie, "Série do Documento Fiscal"));
    no->AppendChild(
        AppendTypedField(tcInt, "B08", "nNF", 1, 9, req, ide.nNF, "Número do Documento Fiscal"));
    // From 3.00 on, date, time and offset form one text of 25 characters. Before that, date and
    // hour are separate tags, and the hour is written only when there is an exit date.
    if (versao >= 3.00) {
        no->AppendChild(AppendTypedField(tcStr, "B09", "dhEmi", 25, 25, req,
                                         DataHoraComFuso(ide.dEmi), "Data e hora de emissão"));
        // dhSaiEnt is for model 55 only; a date of 0 means it was not given.
        if (ide.modelo == 55 && ide.dSaiEnt != 0)
            no->AppendChild(AppendTypedField(tcStr, "B10", "dhSaiEnt", 25, 25, opt,
                                             DataHoraComFuso(ide.dSaiEnt),
                                             "Data e hora de Saída ou da Entrada"));
    } else {
        no->AppendChild(
            AppendTypedField(tcDat, "B09", "dEmi", 10, 10, req, ide.dEmi, "Data de emissão"));
        no->AppendChild(AppendTypedField(tcDat, "B10", "dSaiEnt", 10, 10, opt, ide.dSaiEnt,
                                         "Data de Saída ou da Entrada"));
        if (ide.dSaiEnt > 0)
            no->AppendChild(AppendTypedField(tcHor, "B10a", "hSaiEnt", 8, 8, opt, ide.hSaiEnt,
                                             "Hora de Saída ou da Entrada"));
    }
    no->AppendChild(AppendTypedField(tcDat, "B10b", "dPrevEntrega", 10, 10, opt, ide.dPrevEntrega,
                                     "Data da previsão de entrega"));
    no->AppendChild(AppendTypedField(tcStr, "B11", "tpNF", 1, 1, req, TipoNFeParaTexto(ide.tpNF),
                                     "Tipo do Documento Fiscal"));
    if (versao >= 3.00)
        no->AppendChild(AppendTypedField(tcStr, "B11a", "idDest", 1, 1, req,
                                         DestinoOperacaoParaTexto(ide.idDest),
                                         "Identificador de Local de destino da operação"));
    no->AppendChild(AppendTypedField(tcInt, "B12", "cMunFG", 7, 7, req, ide.cMunFG,
                                     "Código do Município de Ocorrência do Fato Gerador"));
    if (!ValidarCodigoMunicipio(ide.cMunFG))
        AddWriterAlert("B12", "cMunFG", "Código do Município de Ocorrência do Fato Gerador",
                       kInvalido);
    // Zero means not given: then neither the tag is written nor the code checked.
    if (ide.cMunFGIBS > 0) {
        no->AppendChild(AppendTypedField(tcInt, "B12b", "cMunFGIBS", 7, 7, opt, ide.cMunFGIBS,
                                         "Código do Município de consumo"));
        if (!ValidarCodigoMunicipio(ide.cMunFGIBS))
            AddWriterAlert("B12b", "cMunFGIBS", "Código do Município de consumo", kInvalido);
    }
    // Layouts before 3.00 have the references at this place. The twin call after the contingency
    // data serves 3.00 and later; the two conditions exclude each other, so the references are
    // written once.
    if (versao < 3.00)
        AnexaTodos(no, GerarNFref());
    no->AppendChild(AppendTypedField(tcStr, "B21", "tpImp", 1, 1, req,
                                     TipoImpressaoParaTexto(ide.tpImp),
                                     "Formato de Impressão do DANFE"));
    no->AppendChild(AppendTypedField(tcStr, "B22", "tpEmis", 1, 1, req,
                                     TipoEmissaoParaTexto(ide.tpEmis), "Forma de Emissão da NF-e"));
    no->AppendChild(AppendTypedField(tcInt, "B23", "cDV", 1, 1, req, ide.cDV,
                                     "Digito Verificador da Chave de Acesso"));
    no->AppendChild(AppendTypedField(tcStr, "B24", "tpAmb", 1, 1, req,
                                     TipoAmbienteParaTexto(ide.tpAmb),
                                     "Identificação do Ambiente"));
    no->AppendChild(AppendTypedField(tcStr, "B25", "finNFe", 1, 1, req,
                                     FinalidadeNFeParaTexto(ide.finNFe),
                                     "Finalidade de emissão da NF-e"));
    // Each of the two types depends on finNFe, so at most one of them is written, and a type left
    // over in the model for another purpose of issue is ignored.
    if (versao >= 4.00) {
        if (ide.finNFe == fnDebito)
            no->AppendChild(AppendTypedField(tcStr, "B25d", "tpNFDebito", 2, 2, opt,
                                             TpNFDebitoParaCodigo(ide.tpNFDebito),
                                             "Tipo de Nota de Débito"));
        if (ide.finNFe == fnCredito)
            no->AppendChild(AppendTypedField(tcStr, "B25e", "tpNFCredito", 2, 2, opt,
                                             TpNFCreditoParaCodigo(ide.tpNFCredito),
                                             "Tipo de Nota de Crédito"));
    }
    if (versao >= 3.00) {
        no->AppendChild(AppendTypedField(tcStr, "B25a", "indFinal", 1, 1, req,
                                         ConsumidorFinalParaTexto(ide.indFinal),
                                         "Indica operação com Consumidor final"));
        no->AppendChild(AppendTypedField(tcStr, "B25b", "indPres", 1, 1, req,
                                         PresencaCompradorParaTexto(ide.indPres),
                                         "Indicador de presença do comprador"));
    }
    if (versao >= 4.00) {
        no->AppendChild(AppendTypedField(tcStr, "B25c", "indIntermed", 1, 1, opt,
                                         IndIntermedParaTexto(ide.indIntermed),
                                         "Indicador de intermediador/marketplace"));
        no->AppendChild(AppendTypedField(tcNumStr, "B25f", "cIndOp", 6, 6, opt, ide.cIndOp,
                                         "Código indicador da operação"));
    }
    no->AppendChild(AppendTypedField(tcStr, "B26", "procEmi", 1, 1, req,
                                     ProcessoEmissaoParaTexto(ide.procEmi),
                                     "Processo de emissão da NF-e"));
    no->AppendChild(AppendTypedField(tcStr, "B27", "verProc", 1, 20, req, ide.verProc,
                                     "Versão do Processo de emissão da NF-e"));
    // Either the time or the reason is enough to open this block, and both tags are then written
    // as required. dhCont has 25 characters with the offset from 3.00 on; earlier layouts want 19,
    // hence the false that leaves the offset out.
    if (ide.dhCont > 0 || !ide.xJust.isEmpty()) {
        if (versao >= 3.00)
            no->AppendChild(AppendTypedField(tcStr, "B28", "dhCont", 25, 25, req,
                                             DataHoraComFuso(ide.dhCont),
                                             "Data e Hora da entrada em contingência"));
        else
            no->AppendChild(AppendTypedField(tcStr, "B28", "dhCont", 19, 19, req,
                                             DataHoraComFuso(ide.dhCont, false),
                                             "Data e Hora da entrada em contingência"));
        no->AppendChild(AppendTypedField(tcStr, "B29", "xJust", 1, 256, req, ide.xJust,
                                         "Justificativa da entrada em contingência"));
    }
    if (versao >= 3.00)
        AnexaTodos(no, GerarNFref());
    no->AppendChild(GerarGCompraGov());
    no->AppendChild(GerarGPagAntecipado());
    return no;
}

// Writes one NFref per entry. The five methods get the index, test their own field and return null
// when it is unused, so an entry normally ends with a single child. With 1000 entries, all are
// written and one alert is added.
TFisXmlNodes TNFeXmlWriter::GerarNFref() {
    const TNFrefCollection& refs = FNFe->Ide.NFref;
    TFisXmlNodes nos;
    for (int i = 0; i < refs.Count(); ++i) {
        auto no = CreateWriterElement(QStringLiteral("NFref"));
        no->AppendChild(GerarRefNFe(i));
        no->AppendChild(GerarRefNF(i));
        no->AppendChild(GerarRefNFP(i));
        no->AppendChild(GerarRefCTe(i));
        no->AppendChild(GerarRefECF(i));
        nos.push_back(std::move(no));
    }
    if (refs.Count() > 999)
        AlertaOcorrencias("B12a", "NFref", "Documento Fiscal Referenciado", 999);
    return nos;
}

// refNFe takes precedence: refNFeSig is looked at only when it is empty. Null means that the entry
// refers to another kind of document. A key that fails the check is written all the same, with an
// alert.
TFisXmlElemento TNFeXmlWriter::GerarRefNFe(int Idx) {
    const TNFrefCollectionItem& ref = FNFe->Ide.NFref[Idx];
    if (!ref.refNFe.isEmpty()) {
        const QString chave = SomenteChave(ref.refNFe);
        auto no = AppendTypedField(tcStr, "B13", "refNFe", 44, 44, req, chave,
                                   "Chave de acesso da NF-e referenciada");
        if (!ValidarChaveAcesso(chave))
            AddWriterAlert("B13", "refNFe", "Chave de acesso da NF-e referenciada", kInvalido);
        return no;
    }
    if (!ref.refNFeSig.isEmpty())
        return AppendTypedField(tcStr, "B13a", "refNFeSig", 44, 44, req,
                                SomenteChave(ref.refNFeSig),
                                "Chave de acesso da NF-e referenciada sem assinatura");
    return nullptr;
}

// The number marks the entry as used: with nNF at zero or below the result is null, even if other
// fields are filled.
TFisXmlElemento TNFeXmlWriter::GerarRefNF(int Idx) {
    const TRefNF& ref = FNFe->Ide.NFref[Idx].RefNF;
    if (ref.nNF <= 0)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("refNF"));
    no->AppendChild(AppendTypedField(tcInt, "B15", "cUF", 2, 2, req, ref.cUF, "Código da UF"));
    if (!ValidarCodigoUF(ref.cUF))
        AddWriterAlert("B15", "cUF", "Código da UF", kInvalido);
    no->AppendChild(
        AppendTypedField(tcEsp, "B16", "AAMM", 4, 4, req, ref.AAMM, "Ano e Mês de emissão"));
    if (!ValidarAnoMes(ref.AAMM))
        AddWriterAlert("B16", "AAMM", "Ano e Mês de emissão", "Periodo inválido");
    no->AppendChild(AppendCnpjField("B17", ref.CNPJ, 1058, true));
    no->AppendChild(
        AppendTypedField(tcInt, "B18", "mod", 2, 2, req, ref.modelo, "Modelo do Documento Fiscal"));
    // Which models are accepted depends on the layout, so the version is passed along with the
    // model.
    if (!ValidarModeloRefNF(ref.modelo, FNFe->infNFe.Versao))
        AddWriterAlert("B18", "mod", "Modelo do Documento Fiscal", "Modelo de documento inválido");
    no->AppendChild(
        AppendTypedField(tcInt, "B19", "serie", 1, 3, req, ref.serie, "Série do Documento Fiscal"));
    no->AppendChild(
        AppendTypedField(tcInt, "B20", "nNF", 1, 9, req, ref.nNF, "Número do Documento Fiscal"));
    return no;
}

// Uses the same test on nNF as GerarRefNF, on its own record. The issuer here may be identified by
// CNPJ or CPF, so one field is passed with two IDs, B20d and B20e.
TFisXmlElemento TNFeXmlWriter::GerarRefNFP(int Idx) {
    const TRefNFP& ref = FNFe->Ide.NFref[Idx].RefNFP;
    if (ref.nNF <= 0)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("refNFP"));
    no->AppendChild(AppendTypedField(tcInt, "B20b", "cUF", 2, 2, req, ref.cUF, "Código da UF"));
    if (!ValidarCodigoUF(ref.cUF))
        AddWriterAlert("B20b", "cUF", "Código da UF", kInvalido);
    no->AppendChild(
        AppendTypedField(tcEsp, "B20c", "AAMM", 4, 4, req, ref.AAMM, "Ano e Mês de emissão"));
    if (!ValidarAnoMes(ref.AAMM))
        AddWriterAlert("B20c", "AAMM", "Ano e Mês de emissão", "Periodo inválido");
    no->AppendChild(AppendCnpjCpfField("B20d", "B20e", ref.CNPJCPF, req, true));
    no->AppendChild(AppendTypedField(tcStr, "B20f", "IE", 1, 14, req, ref.IE, "IE do produtor"));
    no->AppendChild(AppendTypedField(tcInt, "B20f", "mod", 2, 2, req, ref.modelo,
                                     "Modelo do Documento Fiscal"));
    no->AppendChild(AppendTypedField(tcInt, "B20g", "serie", 1, 3, req, ref.serie,
                                     "Série do Documento Fiscal"));
    no->AppendChild(
        AppendTypedField(tcInt, "B20h", "nNF", 1, 9, req, ref.nNF, "Número do Documento Fiscal"));
    return no;
}

// Both the written tag and the check use the text returned by SomenteChave, so an alert is about
// exactly what stands in the XML.
TFisXmlElemento TNFeXmlWriter::GerarRefCTe(int Idx) {
    const QString& refCTe = FNFe->Ide.NFref[Idx].refCTe;
    if (refCTe.isEmpty())
        return nullptr;
    const QString chave = SomenteChave(refCTe);
    auto no = AppendTypedField(tcStr, "B20i", "refCTe", 44, 44, req, chave,
                               "Chave de acesso do CT-e referenciado");
    if (!ValidarChaveAcesso(chave))
        AddWriterAlert("B20i", "refCTe", "Chave de acesso do CT-e referenciado", kInvalido);
    return no;
}

// Presence is marked by nCOO, which is a text here, and not by a number above zero as in
// GerarRefNF and GerarRefNFP.
TFisXmlElemento TNFeXmlWriter::GerarRefECF(int Idx) {
    const TRefECF& ref = FNFe->Ide.NFref[Idx].RefECF;
    if (ref.nCOO.isEmpty())
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("refECF"));
    no->AppendChild(AppendTypedField(tcStr, "B20k", "mod", 2, 2, req,
                                     ECFModRefParaTexto(ref.modelo), "Modelo do Documento Fiscal"));
    no->AppendChild(
        AppendTypedField(tcInt, "B20l", "nECF", 3, 3, req, ref.nECF, "Número de ordem do ECF"));
    no->AppendChild(AppendTypedField(tcInt, "B20m", "nCOO", 6, 6, req, ref.nCOO,
                                     "Número do Contador de Ordem de Operação"));
    return no;
}

// --- parties ---------------------------------------------------------------------------

TFisXmlElemento TNFeXmlWriter::GerarEmit() {
    const TEmit& emt = FNFe->Emit;
    auto no = CreateWriterElement(QStringLiteral("emit"));
    no->AppendChild(AppendCnpjCpfField("C02", "C02a", emt.CNPJCPF, req, true));
    no->AppendChild(AppendTypedField(tcStr, "C03", "xNome", 2, 60, req, emt.xNome,
                                     "Razão Social ou Nome do emitente"));
    no->AppendChild(
        AppendTypedField(tcStr, "C04", "xFant", 1, 60, opt, emt.xFant, "Nome fantasia"));
    no->AppendChild(GerarEnderEmit());
    // The minimum length is 0, so an empty registration is not reported as too short here. With
    // ValidarInscricoes on, the block below reports it.
    no->AppendChild(AppendTypedField(tcStr, "C17", "IE", 0, 14, req, InscricaoParaEscrita(emt.IE),
                                     "Inscrição Estadual do Emitente"));
    // The registration is checked against the state in Ide.cUF, not the one in the address. Notes
    // with procEmi peAvulsaFisco are left out of this check. An empty value and an invalid one get
    // different messages.
    if (Opcoes().ValidarInscricoes && FNFe->Ide.procEmi != peAvulsaFisco) {
        if (emt.IE.isEmpty())
            AddWriterAlert("C17", "IE", "Inscrição Estadual do Emitente", kNenhumValor);
        else if (!ValidarIE(emt.IE, CodigoUFParaSigla(FNFe->Ide.cUF)))
            AddWriterAlert("C17", "IE", "Inscrição Estadual do Emitente", kInvalido);
    }
    no->AppendChild(AppendTypedField(tcStr, "C18", "IEST", 2, 14, opt, emt.IEST,
                                     "Inscrição Estadual do Substituto Tributário"));
    no->AppendChild(
        AppendTypedField(tcStr, "C19", "IM", 1, 15, opt, emt.IM, "Inscrição Municipal"));
    // The layout ties CNAE to the municipal registration, so a CNAE without IM is not written.
    if (!emt.IM.isEmpty())
        no->AppendChild(AppendTypedField(tcStr, "C20", "CNAE", 7, 7, opt, emt.CNAE, "CNAE fiscal"));
    if (FNFe->infNFe.Versao >= 2.00)
        no->AppendChild(AppendTypedField(tcStr, "C21", "CRT", 1, 1, req, CRTParaTexto(emt.CRT),
                                         "Código de Regime Tributário"));
    no->AppendChild(AppendTypedField(tcStr, "C21a", "ISUFEmit", 8, 9, opt, emt.ISUFEmit,
                                     "Inscrição na SUFRAMA do emitente"));
    return no;
}

// Works on copies, so the model's address keeps its values. The country is fixed at 1058, both for
// the adjustment and for the cPais tag, so the issuer can never be turned into EXTERIOR by
// AjustarMunicipio.
TFisXmlElemento TNFeXmlWriter::GerarEnderEmit() {
    const TenderEmit& ender = FNFe->Emit.EnderEmit;
    int cMun = ender.cMun;
    QString xMun = ender.xMun, UF = ender.UF;
    AjustarMunicipio(cMun, xMun, UF, 1058);

    auto no = CreateWriterElement(QStringLiteral("enderEmit"));
    no->AppendChild(AppendTypedField(tcStr, "C06", "xLgr", 2, 60, req, ender.xLgr, "Logradouro"));
    no->AppendChild(AppendTypedField(tcStr, "C07", "nro", 1, 60, req,
                                     FormatarNro(Opcoes().AjustarTagNro, ender.nro), "Número"));
    no->AppendChild(AppendTypedField(tcStr, "C08", "xCpl", 1, 60, opt, ender.xCpl, "Complemento"));
    no->AppendChild(AppendTypedField(tcStr, "C09", "xBairro", 2, 60, req, ender.xBairro, "Bairro"));
    no->AppendChild(AppendTypedField(tcInt, "C10", "cMun", 1, 7, req, cMun, "Código do município"));
    if (!ValidarCodigoMunicipio(cMun))
        AddWriterAlert("C10", "cMun", "Código do município", kInvalido);
    no->AppendChild(AppendTypedField(tcStr, "C11", "xMun", 2, 60, req, xMun, "Nome do município"));
    no->AppendChild(AppendTypedField(tcStr, "C12", "UF", 2, 2, req, UF, "Sigla da UF"));
    if (!ValidarSiglaUF(UF))
        AddWriterAlert("C12", "UF", "Sigla da UF", kInvalido);
    no->AppendChild(AppendTypedField(tcInt, "C13", "CEP", 8, 8, req, ender.CEP, "Código do CEP"));
    no->AppendChild(AppendTypedField(tcInt, "C14", "cPais", 4, 4, opt, 1058, "Código do País"));
    no->AppendChild(
        AppendTypedField(tcStr, "C15", "xPais", 1, 60, opt, ender.xPais, "Nome do País"));
    no->AppendChild(
        AppendTypedField(tcStr, "C16", "fone", 6, 14, opt, Digitos(ender.fone), "Telefone"));
    return no;
}

// Returns null without a CNPJ. GerarInfNFe makes the same test before calling, so a change to the
// condition has to be made in both places.
TFisXmlElemento TNFeXmlWriter::GerarAvulsa() {
    const TAvulsa& avulsa = FNFe->Avulsa;
    if (Vazio(avulsa.CNPJ))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("avulsa"));
    no->AppendChild(
        AppendTypedField(tcStr, "D02", "CNPJ", 14, 14, req, avulsa.CNPJ, "CNPJ do Órgão emissor"));
    no->AppendChild(
        AppendTypedField(tcStr, "D03", "xOrgao", 1, 60, req, avulsa.xOrgao, "Órgão emitente"));
    no->AppendChild(
        AppendTypedField(tcStr, "D04", "matr", 1, 60, req, avulsa.matr, "Matrícula do agente"));
    no->AppendChild(
        AppendTypedField(tcStr, "D05", "xAgente", 1, 60, req, avulsa.xAgente, "Nome do agente"));
    no->AppendChild(
        AppendTypedField(tcStr, "D06", "fone", 6, 14, opt, Digitos(avulsa.fone), "Telefone"));
    no->AppendChild(AppendTypedField(tcStr, "D07", "UF", 2, 2, req, avulsa.UF, "Sigla da UF"));
    if (!ValidarSiglaUF(avulsa.UF))
        AddWriterAlert("D07", "UF", "Sigla da UF", kInvalido);
    no->AppendChild(AppendTypedField(tcStr, "D08", "nDAR", 1, 60, opt, avulsa.nDAR,
                                     "Número do Documento de Arrecadação de Receita"));
    no->AppendChild(
        AppendTypedField(tcDat, "D09", "dEmi", 10, 10, opt, avulsa.dEmi, "Data de emissão do DAR"));
    no->AppendChild(AppendTypedField(tcDe2, "D10", "vDAR", 1, 15, opt,
                                     QVariant::fromValue(avulsa.vDAR), "Valor Total do DAR"));
    no->AppendChild(AppendTypedField(tcStr, "D11", "repEmi", 1, 60, req, avulsa.repEmi,
                                     "Repartição Fiscal emitente"));
    no->AppendChild(AppendTypedField(tcDat, "D12", "dPag", 10, 10, opt, avulsa.dPag,
                                     "Data de pagamento do DAR"));
    return no;
}

// Writes into the model as well as into the tree, and the order of its steps matters: the address
// fixes the state used to check the registration, and indIEDest is settled before the IE is
// considered.
TFisXmlElemento TNFeXmlWriter::GerarDest() {
    TNFe& nfe = *FNFe;
    TDest& dest = nfe.Dest;
    const double versao = nfe.infNFe.Versao;
    const bool nfe55 = nfe.Ide.modelo == 55;
    auto no = CreateWriterElement(QStringLiteral("dest"));

    // From 3.00 on a foreign recipient gets idEstrangeiro, which may be empty: a country other
    // than 0 and 1058 is enough. With country 0 and no identification the CNPJ or CPF is written
    // instead, required for model 55 and optional for the others.
    const int cPais = dest.EnderDest.cPais;
    if (versao >= 3.00 && (!dest.idEstrangeiro.isEmpty() || (cPais != 0 && cPais != 1058)))
        no->AppendChild(AppendTypedField(tcStr, "E03a", "idEstrangeiro", 0, 20, req,
                                         dest.idEstrangeiro, "Identificação do estrangeiro"));
    else
        no->AppendChild(AppendCnpjCpfField("E02", "E03", dest.CNPJCPF, nfe55 ? req : opt, true));

    // Replaces the name in the model itself, so a caller that needs the real name after a test
    // note must keep a copy.
    if (nfe.Ide.tpAmb == taHomologacao)
        dest.xNome = kNomeHomologacaoDest;
    no->AppendChild(AppendTypedField(tcStr, "E04", "xNome", 2, 60, nfe55 ? req : opt, dest.xNome,
                                     "Razão Social ou nome do destinatário"));

    // Starts with the state as given. GerarEnderDest replaces it by the adjusted one, which is EX
    // for a foreign country. An NFC-e without a street has no address group, and the state then
    // stays as given.
    QString UF = dest.EnderDest.UF;
    if (nfe55 || !dest.EnderDest.xLgr.isEmpty())
        no->AppendChild(GerarEnderDest(UF));

    // Layouts before 3.10 have no indIEDest tag. The value is still set, because the test below
    // would otherwise leave out the IE if the model held inIsento.
    if (versao < 3.10)
        dest.indIEDest = inContribuinte;
    else
        no->AppendChild(AppendTypedField(tcStr, "E16a", "indIEDest", 1, 1, req,
                                         IndIEDestParaTexto(dest.indIEDest),
                                         "Indicador da IE do Destinatário"));

    // A recipient marked inIsento gets no IE tag. From 3.00 on an empty registration is left out
    // too, while older layouts enter this block even without one.
    if (dest.indIEDest != inIsento && (!dest.IE.isEmpty() || versao < 3.00)) {
        const QString ie = InscricaoParaEscrita(dest.IE);
        if (dest.IE.isEmpty() || ie == u"ISENTO" || nfe.Ide.modelo != 65 || !Vazio(dest.IE))
            no->AppendChild(AppendTypedField(tcStr, "E17", "IE", 0, 14, req, ie,
                                             "Inscrição Estadual do Destinatário"));
        // ISENTO is a word and not a number, so it is not checked. The state is the adjusted one
        // obtained with the address.
        if (Opcoes().ValidarInscricoes && !dest.IE.isEmpty() && ie != u"ISENTO" &&
            !ValidarIE(dest.IE, UF))
            AddWriterAlert("E17", "IE", "Inscrição Estadual do Destinatário", kInvalido);
    }
    no->AppendChild(
        AppendTypedField(tcStr, "E18", "ISUF", 8, 9, opt, dest.ISUF, "Inscrição na SUFRAMA"));
    if (Opcoes().ValidarInscricoes && !dest.ISUF.isEmpty() && !ValidarSUFRAMA(dest.ISUF))
        AddWriterAlert("E18", "ISUF", "Inscrição na SUFRAMA", kInvalido);
    no->AppendChild(AppendTypedField(tcStr, "E18a", "IM", 1, 15, opt, dest.IM,
                                     "Inscrição Municipal do Tomador do Serviço"));
    no->AppendChild(AppendTypedField(tcStr, "E19", "email", 1, 60, opt, dest.Email, "Email"));
    return no;
}

// UF is an output: the value passed in is overwritten with the state of the address and then
// adjusted, and GerarDest goes on to use it. Code and name of the municipality are adjusted in
// local copies, so the model's address stays unchanged.
TFisXmlElemento TNFeXmlWriter::GerarEnderDest(QString& UF) {
    const TEnderDest& ender = FNFe->Dest.EnderDest;
    int cMun = ender.cMun;
    QString xMun = ender.xMun;
    UF = ender.UF;
    AjustarMunicipio(cMun, xMun, UF, ender.cPais);

    auto no = CreateWriterElement(QStringLiteral("enderDest"));
    no->AppendChild(AppendTypedField(tcStr, "E06", "xLgr", 2, 60, req, ender.xLgr, "Logradouro"));
    no->AppendChild(AppendTypedField(tcStr, "E07", "nro", 1, 60, req,
                                     FormatarNro(Opcoes().AjustarTagNro, ender.nro), "Número"));
    no->AppendChild(AppendTypedField(tcStr, "E08", "xCpl", 1, 60, opt, ender.xCpl, "Complemento"));
    no->AppendChild(AppendTypedField(tcStr, "E09", "xBairro", 1, 60, req, ender.xBairro, "Bairro"));
    no->AppendChild(AppendTypedField(tcInt, "E10", "cMun", 1, 7, req, cMun, "Código do município"));
    if (!ValidarCodigoMunicipio(cMun))
        AddWriterAlert("E10", "cMun", "Código do município", kInvalido);
    no->AppendChild(AppendTypedField(tcStr, "E11", "xMun", 2, 60, req, xMun, "Nome do município"));
    no->AppendChild(AppendTypedField(tcStr, "E12", "UF", 2, 2, req, UF, "Sigla da UF"));
    if (!ValidarSiglaUF(UF))
        AddWriterAlert("E12", "UF", "Sigla da UF", kInvalido);
    no->AppendChild(AppendTypedField(tcInt, "E13", "CEP", 8, 8, opt, ender.CEP, "Código do CEP"));
    no->AppendChild(
        AppendTypedField(tcInt, "E14", "cPais", 2, 4, opt, ender.cPais, "Código do País"));
    // ValidarCodigoPais reports a bad code with -1, so the result must be compared and not used as
    // a truth value.
    if (ValidarCodigoPais(ender.cPais) == -1)
        AddWriterAlert("E14", "cPais", "Código do País", kInvalido);
    no->AppendChild(
        AppendTypedField(tcStr, "E15", "xPais", 2, 60, opt, ender.xPais, "Nome do País"));
    no->AppendChild(
        AppendTypedField(tcStr, "E16", "fone", 6, 14, opt, Digitos(ender.fone), "Telefone"));
    return no;
}

namespace {

// retirada (IDs "F..") and entrega ("G..") share their run; the municipality
// comes already adjusted.
template <class T>
TFisXmlElemento EscreveLocal(TNFeXmlWriter& w, const T& g, const QString& tag, const QString& l,
                             int cMun, const QString& xMun, const QString& UF, bool ajustarNro) {
    // T can be any type with the member names used here, so TRetirada and TEntrega must keep them
    // alike. The letter l makes the IDs: "F" + "07" gives F07 and "G" + "07" gives G07. Being
    // outside the class, the function reaches the writer through w and gets the option as an
    // argument.
    auto no = w.CreateWriterElement(tag);
    no->AppendChild(w.AppendCnpjCpfField(l + "02", l + "02a", g.CNPJCPF, req, false));
    no->AppendChild(
        w.AppendTypedField(tcStr, l + "02b", "xNome", 2, 60, opt, g.xNome, "Razão Social ou Nome"));
    no->AppendChild(w.AppendTypedField(tcStr, l + "03", "xLgr", 2, 60, req, g.xLgr, "Logradouro"));
    no->AppendChild(w.AppendTypedField(tcStr, l + "04", "nro", 1, 60, req,
                                       FormatarNro(ajustarNro, g.nro), "Número"));
    no->AppendChild(w.AppendTypedField(tcStr, l + "05", "xCpl", 1, 60, opt, g.xCpl, "Complemento"));
    no->AppendChild(
        w.AppendTypedField(tcStr, l + "06", "xBairro", 2, 60, req, g.xBairro, "Bairro"));
    no->AppendChild(
        w.AppendTypedField(tcInt, l + "07", "cMun", 1, 7, req, cMun, "Código do município"));
    // Checks the adjusted code passed in and not g.cMun, so the alert fits the written tag.
    if (!ValidarCodigoMunicipio(cMun))
        w.AddWriterAlert(l + "07", "cMun", "Código do município", kInvalido);
    no->AppendChild(
        w.AppendTypedField(tcStr, l + "08", "xMun", 2, 60, req, xMun, "Nome do município"));
    no->AppendChild(w.AppendTypedField(tcStr, l + "09", "UF", 2, 2, req, UF, "Sigla da UF"));
    if (!ValidarSiglaUF(UF))
        w.AddWriterAlert(l + "09", "UF", "Sigla da UF", kInvalido);
    no->AppendChild(w.AppendTypedField(tcInt, l + "10", "CEP", 8, 8, opt, g.CEP, "Código do CEP"));
    no->AppendChild(
        w.AppendTypedField(tcInt, l + "11", "cPais", 1, 4, opt, g.cPais, "Código do País"));
    if (ValidarCodigoPais(g.cPais) == -1)
        w.AddWriterAlert(l + "11", "cPais", "Código do País", kInvalido);
    no->AppendChild(
        w.AppendTypedField(tcStr, l + "12", "xPais", 2, 60, opt, g.xPais, "Nome do País"));
    no->AppendChild(
        w.AppendTypedField(tcStr, l + "13", "fone", 6, 14, opt, Digitos(g.fone), "Telefone"));
    no->AppendChild(w.AppendTypedField(tcStr, l + "14", "email", 1, 60, opt, g.Email, "Email"));
    no->AppendChild(
        w.AppendTypedField(tcStr, l + "15", "IE", 2, 14, opt, Digitos(g.IE), "Inscrição Estadual"));
    return no;
}

} // namespace

// The street decides whether the group exists: without it the result is null, even if other fields
// are filled. The municipality is adjusted in copies with the group's own country, so a place
// abroad is written as EXTERIOR and EX while the model keeps its data.
TFisXmlElemento TNFeXmlWriter::GerarRetirada() {
    const TRetirada& g = FNFe->Retirada;
    if (Vazio(g.xLgr))
        return nullptr;
    int cMun = g.cMun;
    QString xMun = g.xMun, UF = g.UF;
    AjustarMunicipio(cMun, xMun, UF, g.cPais);
    return EscreveLocal(*this, g, QStringLiteral("retirada"), QStringLiteral("F"), cMun, xMun, UF,
                        Opcoes().AjustarTagNro);
}

// Works like GerarRetirada with the letter G. A change in the shared tags belongs in EscreveLocal,
// where it affects both groups.
TFisXmlElemento TNFeXmlWriter::GerarEntrega() {
    const TEntrega& g = FNFe->Entrega;
    if (Vazio(g.xLgr))
        return nullptr;
    int cMun = g.cMun;
    QString xMun = g.xMun, UF = g.UF;
    AjustarMunicipio(cMun, xMun, UF, g.cPais);
    return EscreveLocal(*this, g, QStringLiteral("entrega"), QStringLiteral("G"), cMun, xMun, UF,
                        Opcoes().AjustarTagNro);
}

// Gives one autXML element per entry, returned as a list because they stand directly under infNFe
// without a common parent. With 11 entries, all are written and an alert names the limit of 10.
TFisXmlNodes TNFeXmlWriter::GerarAutXML() {
    const TautXMLCollection& aut = FNFe->autXML;
    TFisXmlNodes nos;
    for (int i = 0; i < aut.Count(); ++i) {
        auto no = CreateWriterElement(QStringLiteral("autXML"));
        no->AppendChild(AppendCnpjCpfField("GA02", "GA03", aut[i].CNPJCPF, req, true));
        nos.push_back(std::move(no));
    }
    if (aut.Count() > 10)
        AlertaOcorrencias("GA01", "autXML", "Autorização para obter XML", 10);
    return nos;
}

// The group holds either the defensivo list or the transit guide. The list is tested first, so a
// guide is not written when both are filled. With an empty list and tpGuia at tpgNenhum the result
// is null and the group is omitted.
TFisXmlElemento TNFeXmlWriter::GerarAgropecuario() {
    const Tagropecuario& agro = FNFe->agropecuario;
    if (agro.defensivo.Count() > 0) {
        auto no = CreateWriterElement(QStringLiteral("agropecuario"));
        AnexaTodos(no, GerarDefensivo());
        return no;
    }
    const TguiaTransito& guia = agro.guiaTransito;
    if (guia.tpGuia == tpgNenhum)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("agropecuario"));
    // AppendChild takes ownership and hands back access to the child, so the fields can still be
    // added to g after it has been placed under no.
    auto g = no->AppendChild(CreateWriterElement(QStringLiteral("guiaTransito")));
    g->AppendChild(
        AppendTypedField(tcStr, "ZF06", "tpGuia", 0, 1, req, TpGuiaParaCodigo(guia.tpGuia)));
    g->AppendChild(AppendTypedField(tcStr, "ZF07", "UFGuia", 0, 2, req, guia.UFGuia));
    g->AppendChild(AppendTypedField(tcStr, "ZF08", "serieGuia", 1, 9, opt, guia.serieGuia));
    g->AppendChild(AppendTypedField(tcInt, "ZF09", "nGuia", 1, 9, req, guia.nGuia));
    return no;
}

// Returns the entries without their parent, which GerarAgropecuario creates. More than 20 are
// still written, with an alert.
TFisXmlNodes TNFeXmlWriter::GerarDefensivo() {
    const TdefensivoCollection& def = FNFe->agropecuario.defensivo;
    TFisXmlNodes nos;
    for (int i = 0; i < def.Count(); ++i) {
        auto no = CreateWriterElement(QStringLiteral("defensivo"));
        no->AppendChild(
            AppendTypedField(tcStr, "ZF03", "nReceituario", 1, 30, req, def[i].nReceituario));
        no->AppendChild(
            AppendTypedField(tcStr, "ZF04", "CPFRespTec", 1, 11, req, def[i].CPFRespTec));
        nos.push_back(std::move(no));
    }
    if (def.Count() > 20)
        AlertaOcorrencias("ZF02", "defensivo", QString(), 20);
    return nos;
}

// --- signature and supplement after signing -------------------------------------------

bool TNFeXmlWriter::EscreveAssinatura() {
    // A signature counts as present with its digest, value and certificate all filled, and as
    // absent with all three empty. If just one or two are filled, both flags are false, so neither
    // of the two conditional options writes the signature.
    const TSignature& sig = FNFe->signature;
    const bool nenhum = sig.DigestValue().isEmpty() && sig.SignatureValue().isEmpty() &&
                        sig.X509Certificate().isEmpty();
    const bool todos = !sig.DigestValue().isEmpty() && !sig.SignatureValue().isEmpty() &&
                       !sig.X509Certificate().isEmpty();
    switch (Opcoes().GerarTagAssinatura) {
    case taSempre:
        return true;
    case taNunca:
        return false;
    case taSomenteSeAssinada:
        return todos;
    case taSomenteParaNaoAssinada:
        return nenhum;
    }
    // Reached only if the option holds a value outside the four cases above.
    return false;
}

// Adds the supplement and the signature to the tree built by GerarXml, and does nothing when there
// is no root. FpChaveNFe must still be the key of that run. The nodes are appended and do not
// replace existing ones, so the tree should not hold them yet. New alerts join those already in
// the list.
void TNFeXmlWriter::GerarInfNFeSuplEAssinatura() {
    TFisXmlNode* nfeNo = Document().Root();
    if (!nfeNo)
        return;
    nfeNo->AppendChild(GerarInfNFeSupl());
    if (EscreveAssinatura()) {
        // Must have the same form as in GerarXml, since it refers to the Id that infNFe received
        // there.
        FNFe->signature.SetURI(QStringLiteral("#NFe") + FpChaveNFe);
        nfeNo->AppendChild(BuildSignatureNode(*this, FNFe->signature));
    }
}

} // namespace velk
