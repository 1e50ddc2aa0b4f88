/*
 * Reads an event document into one TRetEventoNFe, whichever of several envelopes it comes in.
 * LerXml looks at the root's name and sends the request part to LerPedido and the answer part to
 * LerResposta; envelopes that hold both go through both. LerPedido fills InfEvento and passes
 * detEvento to LerDetalhe, which first reads the fields common to the event types and then the
 * groups belonging to the type found. LerResposta fills the header and adds one entry to retEvento
 * for each result. The small helpers at the top find a child by name and convert its content to
 * the type of the field.
 */
#include "UFisRetEnvEvento.h"

#include "UFisXml.h"
#include "UFisXmlWriter.h"
#include "UNFeXmlReaderComum.h"

namespace velk {

using leitor_nfe::NumeroDaResposta;

using leitor_nfe::FilhoQualquerNs;
using leitor_nfe::FilhosQualquerNs;
using leitor_nfe::Leniente;

namespace {

QString Texto(const TFisXmlNode* pai, const char* nome) {
    return LerConteudoTipado(FilhoQualquerNs(pai, nome), tcStr).toString();
}

int Inteiro(const TFisXmlNode* pai, const char* nome) {
    return LerConteudoTipado(FilhoQualquerNs(pai, nome), tcInt).toInt();
}

qint64 Inteiro64(const TFisXmlNode* pai, const char* nome) {
    return LerConteudoTipado(FilhoQualquerNs(pai, nome), tcInt64).toLongLong();
}

double Decimal(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo) {
    return LerConteudoTipado(FilhoQualquerNs(pai, nome), tipo).toDouble();
}

// Amounts held as Currency are read through this helper, those held as double through Decimal; the
// type of the target field decides which one to use.
Currency Moeda(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo) {
    return LerConteudoMoeda(FilhoQualquerNs(pai, nome), tipo);
}

// The default suits fields with date and time; date-only fields such as dPag have to pass tcDat.
double Data(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo = tcDatHor) {
    return DataHoraParaDias(LerConteudoTipado(FilhoQualquerNs(pai, nome), tipo).toDateTime());
}

// A null node gives an empty text, so the result of a lookup can be passed in untested.
QString Atributo(const TFisXmlNode* no, const char* nome) {
    return no ? ObterConteudoAtributo(no->Attributes().Items(QString::fromLatin1(nome)))
              : QString();
}

// A code read only when the element holds one; otherwise the field keeps its value.
template <typename T>
void CodigoSeHouver(T& campo, T (*converte)(bool&, const QString&), const QString& codigo) {
    if (!codigo.isEmpty())
        campo = Leniente(converte, codigo);
}

TFisTipoEvento TipoEvento(const QString& codigo) {
    return Leniente(TextoParaTipoEventoNFe, codigo);
}

// The number in the element is used directly as the enumerator's value, so "5" gives the
// enumerator whose value is 5. Text that is not a number, or a number outside cpNenhum to cp13,
// gives cpNenhum; the range test has to come before the cast, which checks nothing itself.
TcCredPres CredPres(const QString& codigo) {
    bool ok = false;
    const int n = codigo.toInt(&ok);
    return ok && n >= cpNenhum && n <= cp13 ? static_cast<TcCredPres>(n) : cpNenhum;
}

} // namespace

bool TRetEventoNFe::LerXml() {
    if (XmlRetorno.isEmpty())
        return false;
    try {
        TFisXmlDocument documento;
        documento.LoadFromXml(XmlRetorno);
        const TFisXmlNode* raiz = documento.Root();
        if (!raiz)
            return false;
        const QString nome = raiz->LocalName();

        // Both envelopes carry evento directly below the root. The request is read first, and when
        // its infEvento is missing LerPedido throws, so the answer part is not reached.
        if (nome == u"procEventoNFe" || nome == u"envEvento") {
            versao = Atributo(raiz, "versao");
            LerPedido(FilhoQualquerNs(FilhoQualquerNs(raiz, "evento"), "infEvento"));
            LerResposta(raiz);
        }
        if (nome == u"NFeDFe") {
            // Here the event sits two levels down, in a procEventoNFe inside another
            // procEventoNFe; from the inner one on, the reading is the same as above.
            const TFisXmlNode* proc =
                FilhoQualquerNs(FilhoQualquerNs(raiz, "procEventoNFe"), "procEventoNFe");
            if (!proc)
                return false;
            versao = Atributo(proc, "versao");
            LerPedido(FilhoQualquerNs(FilhoQualquerNs(proc, "evento"), "infEvento"));
            LerResposta(proc);
        }
        if (nome == u"retEnvEvento")
            LerResposta(raiz);
        if (nome == u"evento")
            LerPedido(FilhoQualquerNs(raiz, "infEvento"));

        // Looks only at the root's own children: a signature inside a nested evento is not read
        // here, while one in a document whose root is evento is.
        if (const TFisXmlNode* assinatura = raiz->Childrens().Find(QStringLiteral("Signature")))
            LerAssinatura(assinatura, signature);
        return true;
    } catch (const EFisXmlRecusado&) {
        // Stands before the general handler so that a refusal is not reduced to false.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

void TRetEventoNFe::LerResposta(const TFisXmlNode* no) {
    versao = Atributo(no, "versao");
    idLote = Inteiro64(no, "idLote");
    // The environment keeps its present value when the answer has no tpAmb at this level, unlike
    // the text and number fields around it, which are assigned each time.
    CodigoSeHouver(tpAmb, TextoParaTipoAmbiente, Texto(no, "tpAmb"));
    verAplic = Texto(no, "verAplic");
    cOrgao = Inteiro(no, "cOrgao");
    cStat = NumeroDaResposta(no, "cStat", tcInt).toInt();
    xMotivo = Texto(no, "xMotivo");
    // The header status above speaks for the answer as a whole; the outcome of a single event is
    // in its retEvento entry, so a caller needs to look at both.
    for (const TFisXmlNode* ret : FilhosQualquerNs(no, "retEvento"))
        LerResultado(FilhoQualquerNs(ret, "infEvento"));
}

void TRetEventoNFe::LerResultado(const TFisXmlNode* no) {
    // The entry is added before the null test, so a retEvento without infEvento still takes its
    // place in the list, with default values, and the entries keep the order of the elements.
    TRetInfEvento& r = retEvento.New().RetInfEvento;
    if (!no)
        return;
    // Holds infEvento alone, not the retEvento around it.
    r.XML = no->OuterXml().toUtf8();
    r.Id = Atributo(no, "Id");
    r.tpAmb = Leniente(TextoParaTipoAmbiente, Texto(no, "tpAmb"));
    r.verAplic = Texto(no, "verAplic");
    r.cOrgao = Inteiro(no, "cOrgao");
    r.cStat = NumeroDaResposta(no, "cStat", tcInt).toInt();
    r.xMotivo = Texto(no, "xMotivo");
    r.chNFe = Texto(no, "chNFe");
    r.tpEvento = TipoEvento(Texto(no, "tpEvento"));
    r.xEvento = Texto(no, "xEvento");
    r.nSeqEvento = Inteiro(no, "nSeqEvento");
    r.CNPJDest = Texto(no, "CNPJDest");
    // The recipient is identified by either number; a CPF ends up in the same field when there is
    // no CNPJ.
    if (r.CNPJDest.isEmpty())
        r.CNPJDest = Texto(no, "CPFDest");
    r.emailDest = Texto(no, "emailDest");
    r.cOrgaoAutor = Inteiro(no, "cOrgaoAutor");
    r.dhRegEvento = Data(no, "dhRegEvento");
    r.nProt = NumeroDaResposta(no, "nProt", tcStr).toString();
    // Each chNFePend element is itself the value, so its content is read directly instead of
    // through a child lookup.
    for (const TFisXmlNode* pend : FilhosQualquerNs(no, "chNFePend"))
        r.chNFePend.New().ChavePend = LerConteudoTipado(pend, tcStr).toString();
}

void TRetEventoNFe::LerPedido(const TFisXmlNode* no) {
    // An envelope without infEvento holds no event to read, so the reading stops here rather than
    // leave an empty request that looks like a read one.
    if (!no)
        throw EFisException(QStringLiteral("Evento não encontrado no documento"));
    InfEvento.id = Atributo(no, "Id");
    InfEvento.SetcOrgao(Inteiro(no, "cOrgao"));
    InfEvento.tpAmb = Leniente(TextoParaTipoAmbiente, Texto(no, "tpAmb"));
    InfEvento.CNPJ = LerCNPJCPF(no);
    InfEvento.chNFe = Texto(no, "chNFe");
    InfEvento.dhEvento = Data(no, "dhEvento");
    InfEvento.tpEvento = TipoEvento(Texto(no, "tpEvento"));
    InfEvento.nSeqEvento = Inteiro(no, "nSeqEvento");
    InfEvento.versaoEvento = Texto(no, "verEvento");
    // Must come after tpEvento has been set above, because LerDetalhe chooses the groups to read
    // by it.
    if (const TFisXmlNode* detalhe = FilhoQualquerNs(no, "detEvento"))
        LerDetalhe(detalhe);
}

void TRetEventoNFe::LerDetalhe(const TFisXmlNode* no) {
    TDetEvento& d = InfEvento.detEvento;
    // From here to the switch the fields are read for every event type, whether or not the type
    // uses them. Codes read with CodigoSeHouver keep their present value when the element is
    // empty.
    d.descEvento = Texto(no, "descEvento");
    d.xCorrecao = Texto(no, "xCorrecao");
    d.SetxCondUso(Texto(no, "xCondUso"));
    d.nProt = NumeroDaResposta(no, "nProt", tcStr).toString();
    d.xJust = Texto(no, "xJust");
    d.cOrgaoAutor = Inteiro(no, "cOrgaoAutor");
    CodigoSeHouver(d.tpAutor, TextoParaTipoAutor, Texto(no, "tpAutor"));
    d.verAplic = Texto(no, "verAplic");
    d.dhEmi = Data(no, "dhEmi");
    CodigoSeHouver(d.tpNF, TextoParaTipoNFe, Texto(no, "tpNF"));
    d.IE = Texto(no, "IE");
    d.dhEntrega = Data(no, "dhEntrega");
    d.nDoc = Texto(no, "nDoc");
    d.xNome = Texto(no, "xNome");
    d.latGPS = Decimal(no, "latGPS", tcDe6);
    d.longGPS = Decimal(no, "longGPS", tcDe6);
    d.hashComprovante = Texto(no, "hashComprovante");
    d.dhHashComprovante = Data(no, "dhHashComprovante");
    d.nProtEvento = Texto(no, "nProtEvento");
    d.idPedidoCancelado = Texto(no, "idPedidoCancelado");
    CodigoSeHouver(d.tpAutorizacao, TextoParaAutorizacao, Texto(no, "tpAutorizacao"));
    d.dhTentativaEntrega = Data(no, "dhTentativaEntrega");
    d.nTentativa = Inteiro(no, "nTentativa");
    d.tpMotivo = Leniente(TextoParaTpMotivo, Texto(no, "tpMotivo"));
    d.xJustMotivo = Texto(no, "xJustMotivo");
    d.hashTentativaEntrega = Texto(no, "hashTentativaEntrega");
    d.dhHashTentativaEntrega = Data(no, "dhHashTentativaEntrega");

    // The three totals are children of dest in the document but are stored on the event detail
    // itself, not on d.dest.
    if (const TFisXmlNode* dest = FilhoQualquerNs(no, "dest")) {
        d.dest.UF = Texto(dest, "UF");
        d.dest.CNPJCPF = LerCNPJCPF(dest);
        d.dest.idEstrangeiro = Texto(dest, "idEstrangeiro");
        d.dest.IE = Texto(dest, "IE");
        d.vNF = Moeda(dest, "vNF", tcDe2);
        d.vICMS = Moeda(dest, "vICMS", tcDe2);
        d.vST = Moeda(dest, "vST", tcDe2);
    }

    if (const TFisXmlNode* aut = FilhoQualquerNs(no, "autXML"))
        d.autXML.New().CNPJCPF = LerCNPJCPF(aut);

    for (const TFisXmlNode* item : FilhosQualquerNs(no, "itemPedido")) {
        TitemPedidoCollectionItem& i = d.itemPedido.New();
        // Text that is not a number gives item number 0, since toInt returns 0 on failure. Unlike
        // the groups further down, these items take their number from the document.
        i.numItem = Atributo(item, "numItem").trimmed().toInt();
        i.qtdeItem = Moeda(item, "qtdeItem", tcDe4);
    }

    for (const TFisXmlNode* pag : FilhosQualquerNs(no, "detPag")) {
        TdetPagCollectionItem& p = d.detPag.New();
        // The indicator is converted for each detPag, even when its text is empty, whereas tPag
        // and tBand are converted only when they hold a code.
        p.indPag = CodigoParaIndicadorPagamentoEstrito(Texto(pag, "indPag"));
        CodigoSeHouver(p.tPag, TextoParaFormaPagamento, Texto(pag, "tPag"));
        p.xPag = Texto(pag, "xPag");
        p.vPag = Moeda(pag, "vPag", tcDe2);
        p.dPag = Data(pag, "dPag", tcDat);
        p.CNPJPag = Texto(pag, "CNPJPag");
        p.UFPag = Texto(pag, "UFPag");
        p.CNPJIF = Texto(pag, "CNPJIF");
        CodigoSeHouver(p.tBand, TextoParaBandeiraCartao, Texto(pag, "tBand"));
        p.cAut = Texto(pag, "cAut");
        p.CNPJReceb = Texto(pag, "CNPJReceb");
        p.UFReceb = Texto(pag, "UFReceb");
    }

    // The repeated groups are numbered by their position, not by their nItem attribute.
    auto grupos = [no](const char* nome, auto&& ler) {
        // The count starts anew with each call and is raised before it is handed over: three
        // gConsumo elements arrive as 1, 2 and 3, also if their nItem attributes say 4, 7 and 9.
        int n = 0;
        for (const TFisXmlNode* g : FilhosQualquerNs(no, nome))
            ler(g, ++n);
    };

    // A type not listed here gets only the common fields read above. A new event type with groups
    // of its own needs a case, or its groups are passed over without an error.
    switch (InfEvento.tpEvento) {
    case teCancSubst:
        d.chNFeRef = Texto(no, "chNFeRef");
        break;
    case teCancGenerico:
        d.tpEventoAut = Texto(no, "tpEventoAut");
        d.nProtEvento = Texto(no, "nProtEvento");
        break;
    case teImporALCZFM:
        // The tag gConsumo also belongs to teDestItemConsPessoal, with other children and another
        // list, so the event type and not the tag decides where the items go.
        grupos("gConsumo", [&](const TFisXmlNode* g, int n) {
            TgConsumoZFMCollectionItem& i = d.gConsumoZFM.New();
            i.nItem = n;
            i.vIBS = Decimal(g, "vIBS", tcDe2);
            i.vCBS = Decimal(g, "vCBS", tcDe2);
            const TFisXmlNode* e = FilhoQualquerNs(g, "gControleEstoque");
            // Quantities are read with tcDe4 and amounts with tcDe2, here and in the other groups.
            i.gControleEstoque.qtde = Decimal(e, "qtde", tcDe4);
            i.gControleEstoque.unidade = Texto(e, "unidade");
        });
        break;
    case tePerecPerdaRouboFurtoTranspContratFornec:
        // The supplier's variant of gPerecimento goes to gPerecimentoForn; the acquirer's variant,
        // under the same tag, goes to gPerecimento further down.
        grupos("gPerecimento", [&](const TFisXmlNode* g, int n) {
            TgPerecimentoFornCollectionItem& i = d.gPerecimentoForn.New();
            i.nItem = n;
            i.vIBS = Decimal(g, "vIBS", tcDe2);
            i.vCBS = Decimal(g, "vCBS", tcDe2);
            const TFisXmlNode* e = FilhoQualquerNs(g, "gControleEstoque");
            i.gControleEstoque.qPerecimento = Decimal(e, "qPerecimento", tcDe4);
            i.gControleEstoque.uPerecimento = Texto(e, "uPerecimento");
            // These amounts belong to the stock control group and are separate from the vIBS and
            // vCBS of the item read just above.
            i.gControleEstoque.vIBS = Decimal(e, "vIBS", tcDe2);
            i.gControleEstoque.vCBS = Decimal(e, "vCBS", tcDe2);
        });
        break;
    case teFornecNaoRealizPagAntec:
        grupos("gItemNaoFornecido", [&](const TFisXmlNode* g, int n) {
            TgItemNaoFornecidoCollectionItem& i = d.gItemNaoFornecido.New();
            i.nItem = n;
            i.vIBS = Decimal(g, "vIBS", tcDe2);
            i.vCBS = Decimal(g, "vCBS", tcDe2);
            const TFisXmlNode* e = FilhoQualquerNs(g, "gControleEstoque");
            i.gControleEstoque.qNaoFornecida = Decimal(e, "qNaoFornecida", tcDe4);
            i.gControleEstoque.uNaoFornecida = Texto(e, "uNaoFornecida");
        });
        break;
    case teSolicApropCredPres:
        grupos("gCredPres", [&](const TFisXmlNode* g, int n) {
            TgCredPresCollectionItem& i = d.gCredPres.New();
            i.nItem = n;
            i.vBC = Decimal(g, "vBC", tcDe2);
            // One reader serves both gIBS and gCBS, whose children have the same names. An absent
            // group leaves its destination at the defaults of the new item.
            auto credito = [](const TFisXmlNode* c, TgIBSgCBS& destino) {
                if (!c)
                    return;
                destino.cCredPres = CredPres(Texto(c, "cCredPres"));
                destino.pCredPres = Decimal(c, "pCredPres", tcDe2);
                destino.vCredPres = Decimal(c, "vCredPres", tcDe2);
            };
            credito(FilhoQualquerNs(g, "gIBS"), i.gIBS);
            credito(FilhoQualquerNs(g, "gCBS"), i.gCBS);
        });
        break;
    case teDestItemConsPessoal:
        grupos("gConsumo", [&](const TFisXmlNode* g, int n) {
            TgConsumoCollectionItem& i = d.gConsumo.New();
            i.nItem = n;
            i.vIBS = Decimal(g, "vIBS", tcDe2);
            i.vCBS = Decimal(g, "vCBS", tcDe2);
            const TFisXmlNode* e = FilhoQualquerNs(g, "gControleEstoque");
            i.gControleEstoque.qConsumo = Decimal(e, "qConsumo", tcDe4);
            i.gControleEstoque.uConsumo = Texto(e, "uConsumo");
            const TFisXmlNode* ref = FilhoQualquerNs(g, "DFeReferenciado");
            // This nItem comes from the document and points to an item of the referenced one,
            // while i.nItem is the position in this event; the two may differ.
            i.DFeReferenciado.nItem = Inteiro(ref, "nItem");
            i.DFeReferenciado.chaveAcesso = Texto(ref, "chaveAcesso");
        });
        break;
    case tePerecPerdaRouboFurtoTranspContratAqu:
        grupos("gPerecimento", [&](const TFisXmlNode* g, int n) {
            TgPerecimentoCollectionItem& i = d.gPerecimento.New();
            i.nItem = n;
            i.vIBS = Decimal(g, "vIBS", tcDe2);
            i.vCBS = Decimal(g, "vCBS", tcDe2);
            const TFisXmlNode* e = FilhoQualquerNs(g, "gControleEstoque");
            i.gControleEstoque.qPerecimento = Decimal(e, "qPerecimento", tcDe4);
            i.gControleEstoque.uPerecimento = Texto(e, "uPerecimento");
        });
        break;
    // These three types share a single answer code placed directly in detEvento, so no list is
    // filled.
    case teAceiteDebitoApuracaoNotaCredito:
    case teManifPedTransfCredIBSSucessao:
    case teManifPedTransfCredCBSSucessao:
        d.indAceitacao = CodigoParaIndAceitacaoEstrito(Texto(no, "indAceitacao"));
        break;
    case teImobilizacaoItem:
        grupos("gImobilizacao", [&](const TFisXmlNode* g, int n) {
            TgImobilizacaoCollectionItem& i = d.gImobilizacao.New();
            i.nItem = n;
            i.vIBS = Decimal(g, "vIBS", tcDe2);
            i.vCBS = Decimal(g, "vCBS", tcDe2);
            const TFisXmlNode* e = FilhoQualquerNs(g, "gControleEstoque");
            i.gControleEstoque.qImobilizado = Decimal(e, "qImobilizado", tcDe4);
            i.gControleEstoque.uImobilizado = Texto(e, "uImobilizado");
        });
        break;
    case teSolicApropCredCombustivel:
        grupos("gConsumoComb", [&](const TFisXmlNode* g, int n) {
            TgConsumoCombCollectionItem& i = d.gConsumoComb.New();
            i.nItem = n;
            i.vIBS = Decimal(g, "vIBS", tcDe2);
            i.vCBS = Decimal(g, "vCBS", tcDe2);
            const TFisXmlNode* e = FilhoQualquerNs(g, "gControleEstoque");
            i.gControleEstoque.qComb = Decimal(e, "qComb", tcDe4);
            i.gControleEstoque.uComb = Texto(e, "uComb");
        });
        break;
    case teSolicApropCredBensServicos:
        grupos("gCredito", [&](const TFisXmlNode* g, int n) {
            // This group has no gControleEstoque; only the two credit amounts are taken.
            TgCreditoCollectionItem& i = d.gCredito.New();
            i.nItem = n;
            i.vCredIBS = Decimal(g, "vCredIBS", tcDe2);
            i.vCredCBS = Decimal(g, "vCredCBS", tcDe2);
        });
        break;
    case teAtualizacaoDataPrevisaoEntrega:
        // A date without a time, hence tcDat in place of the default.
        d.dPrevEntrega = Data(no, "dPrevEntrega", tcDat);
        break;
    default:
        break;
    }
}

} // namespace velk
