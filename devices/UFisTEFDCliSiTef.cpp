/*
 * Runs card, cheque, cancellation and administrative operations through the CliSiTef library and
 * turns the returned fields into typed response properties. Inicializar comes first; after it, an
 * operation goes through ExecutaFuncao, where AbrirFuncaoSiTef opens the function and
 * ConduzirFuncaoSiTef answers the library's commands until the status is no longer 10000. Fields
 * are gathered in the response object during that dialogue and decoded by ConteudoToProperty once
 * it is over. FinalizarTransacao later confirms or undoes the transaction, guided by the reprint
 * and cancellation flags the dialogue left behind and by the list of documents already closed.
 */
#include "UFisTEFDCliSiTef.h"

#include "UCp1252.h"
#include "UFisTEFD.h"
#include "UFisTEFErro.h"
#include "URelogio.h"

#include <QFile>

namespace velk {

namespace {
using Op = TFisTEFDOperacaoMensagem;

// Fields that can come several times in one dialogue. GravaInformacao numbers their occurrences
// from 1, while other fields go to sequence 0, where a later value takes the place of the earlier
// one.
bool CampoDeLista(int id) {
    return id == 141 || id == 142 || (id >= 600 && id <= 607) || (id >= 611 && id <= 624);
}

// Card number as kept anywhere: first six and last four digits.
QString MascaraPAN(const QString& pan) {
    const QString p = pan.trimmed();
    // With ten characters or fewer, the first six and last four would cover the whole number, so
    // it is replaced entirely by asterisks. Sixteen digits such as 1234567890123456 become
    // 123456******3456, keeping the length.
    if (p.size() <= 10)
        return QString(p.size(), QLatin1Char('*'));
    return p.left(6) + QString(p.size() - 10, QLatin1Char('*')) + p.right(4);
}

// Messages mark a line break with "@" or with a slash followed by n, not the backslash escape.
// Both become CR LF before the text is displayed.
QString ComQuebras(QString s) {
    s.replace(QLatin1Char('@'), QStringLiteral("\r\n"));
    s.replace(QStringLiteral("/n"), QStringLiteral("\r\n"));
    return s;
}

// Stands in for a sensitive value in the log: the reader sees that something was sent and how long
// it was, but not its content.
QString Tamanho(const QString& s) {
    return QStringLiteral("(%1 caracteres)").arg(s.size());
}

QString SoDigitos(const QString& s) {
    QString r;
    for (QChar c : s)
        if (c.isDigit())
            r += c;
    return r;
}
} // namespace

// Stores a field as plain ASCII so that control bytes and accented letters survive in a line-based
// text. Bytes below 32 or above 127 turn into \x and two upper-case hex digits: a line feed is
// stored as \x0A. Desescapa reverses this when the field is decoded.
void TFisTEFDRespCliSiTef::GravaInformacao(int Identificacao, const QByteArray& Informacao) {
    int seq = 0;
    if (CampoDeLista(Identificacao)) {
        // A key holds three digits of sequence: past 999 the last one is replaced.
        seq = 1;
        // Looks for the first sequence with no content. With 141-1 and 141-2 filled, the next 141
        // is stored at sequence 3. A blank value does not count as filled, so its place is used
        // again.
        while (seq < 999 &&
               !FConteudo.LeInformacao(Identificacao, seq).AsString().trimmed().isEmpty())
            ++seq;
    }
    QString texto;
    for (char ch : Informacao) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 32 || b > 127)
            texto += QStringLiteral("\\x") +
                     QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            texto += QLatin1Char(ch);
    }
    FConteudo.GravaInformacao(Identificacao, seq, texto);
}

// Rebuilds the original bytes first and converts them from code page 1252 in one go at the end, so
// \xE7 comes back as "ç". A backslash that is not followed by x and two readable hex digits is
// kept as ordinary text.
QString TFisTEFDRespCliSiTef::Desescapa(const QString& valor) {
    QByteArray bytes;
    const QByteArray v = valor.toLatin1();
    for (int i = 0; i < v.size(); ++i) {
        // Four characters are needed: backslash, x and two digits. The bound on i keeps a
        // truncated escape at the end of the text from being read past its end.
        if (v[i] == '\\' && i + 3 < v.size() && v[i + 1] == 'x') {
            bool ok = false;
            const int b = v.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes += static_cast<char>(b);
                // Three characters are skipped here and the loop's own increment skips the fourth.
                i += 3;
                continue;
            }
        }
        bytes += v[i];
    }
    return DeCp1252(bytes);
}

void TFisTEFDRespCliSiTef::Clear() {
    TFisTEFDResp::Clear();
    // The marks belong to the fields of one operation. Left in place, they would hide fields of
    // the next one that nobody typed in.
    FSigilosos.clear();
}

void TFisTEFDRespCliSiTef::Assign(const TFisTEFResp& Source) {
    // The sensitive marks exist in this class alone, so they are copied when the source is of the
    // same class. Without them a copy would let typed values through ConteudoParaGuardar.
    if (const auto* c = dynamic_cast<const TFisTEFDRespCliSiTef*>(&Source))
        FSigilosos = c->FSigilosos;
    TFisTEFDResp::Assign(Source);
}

// Gives the stored lines without field 1002 and without the fields marked by MarcaSigiloso, which
// the dialogue does for answers to command 30. Content that goes to the debug log must come from
// here and not from FConteudo directly.
QStringList TFisTEFDRespCliSiTef::ConteudoParaGuardar() const {
    QStringList r;
    TFisTEFLinha l;
    for (const QString& linha : FConteudo.Conteudo()) {
        l.SetLinha(linha);
        if (l.Identificacao() == 1002 || FSigilosos.contains(l.Identificacao()))
            continue;
        r << linha;
    }
    return r;
}

// Decodes the stored lines in one pass and then derives the receipt size, the success flags and
// the instalments. Amounts and quantities go through ValorTEF and QuantidadeTEF, which receive the
// field's key, and a value that is refused leaves this method by exception with the properties
// partly filled.
void TFisTEFDRespCliSiTef::ConteudoToProperty() {
    // The total is added to and subtracted from while the lines are read, and the payment flags
    // are combined with "or". Without this reset a second decoding would count amounts twice and
    // keep old flags.
    ValorTotal = Currency();
    ImagemComprovante1aVia.clear();
    ImagemComprovante2aVia.clear();
    Debito = Credito = Voucher = Digitado = false;
    // CR LF and lone CR are both reduced to LF before splitting, so the line count does not depend
    // on which break the receipt uses.
    const auto linhas = [](const QString& s) {
        QString t = s;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return t.split(QLatin1Char('\n'));
    };
    for (int i = 0; i < FConteudo.Count(); ++i) {
        TFisTEFLinha& l = FConteudo.GetLinha(i);
        const QString v = Desescapa(l.Informacao().AsString());
        TFisInformacao info;
        info.SetAsString(v);
        const QString chave = ChaveTEF(l.Identificacao(), l.Sequencia());
        const auto valor = [&] { return ValorTEF(info, chave); };
        switch (l.Identificacao()) {
        case 29:
            Digitado = v == QStringLiteral("True");
            break;
        // The first two digits give the payment type and the next two the way of paying. "0203"
        // sets Credito, parcADM and opParcelado; "0100" sets Debito and opAvista. Text that is
        // missing or not numeric reads as 0, so a code without its last two digits counts as
        // opAvista.
        case 100: {
            ModalidadePagto = Finalizacao = v;
            const int tipo = v.left(2).toInt();
            Debito = Debito || tipo == 1;
            Credito = Credito || tipo == 2;
            Voucher = Voucher || tipo == 3;
            const int n = v.mid(2, 2).toInt();
            if (n == 2)
                ParceladoPor = TFisTEFRespParceladoPor::parcLoja;
            else if (n == 3)
                ParceladoPor = TFisTEFRespParceladoPor::parcADM;
            using T = TFisTEFRespTipoOperacao;
            TipoOperacao = n == 0               ? T::opAvista
                           : n == 1             ? T::opPreDatado
                           : (n == 2 || n == 3) ? T::opParcelado
                                                : T::opOutras;
            break;
        }
        case 101:
            ModalidadePagtoExtenso = v;
            break;
        case 102:
            ModalidadePagtoDescrita = v;
            break;
        // One timestamp serves as receipt, host and local time. The host date is also the base for
        // instalment dates further down, and FinalizarTransacao reads the receipt time.
        case 105:
            DataHoraTransacaoComprovante = info.AsTimeStampSEC();
            DataHoraTransacaoHost = DataHoraTransacaoLocal = DataHoraTransacaoComprovante;
            break;
        case 106:
            IdCarteiraDigital = v;
            break;
        case 107:
            NomeCarteiraDigital = v;
            break;
        case 120:
            Autenticacao = v;
            break;
        case 121:
            ImagemComprovante1aVia = linhas(v);
            // The count is checked while the field's key is at hand, before the receipt is used
            // for anything else.
            ConfereLinhasComprovanteTEF(ImagemComprovante1aVia.size(), chave);
            break;
        case 122:
            ImagemComprovante2aVia = linhas(v);
            ConfereLinhasComprovanteTEF(ImagemComprovante2aVia.size(), chave);
            break;
        case 123:
            TipoTransacao = info.AsInteger();
            break;
        case 130:
            Saque = valor();
            ValorTotal += Saque;
            break;
        case 131:
            Instituicao = v;
            break;
        case 132:
            CodigoBandeiraPadrao = v;
            break;
        case 133:
            NSU_TEF = v;
            break;
        case 134:
            NSU = v;
            break;
        case 135:
            CodigoAutorizacaoTransacao = v;
            break;
        case 136:
            BIN = v;
            break;
        case 139:
            ValorEntradaCDC = valor();
            break;
        case 140:
            DataEntradaCDC = info.AsDate();
            break;
        case 146:
            ValorOriginal = valor();
            if (ValorTotal.EhZero()) {
                ValorTotal = ValorOriginal;
                FConteudo.GravaInformacao(899, 103, QStringLiteral("0"));
            }
            break;
        case 156:
            Rede = v;
            break;
        case 157:
            Estabelecimento = v;
            break;
        case 158:
            CodigoRedeAutorizada = v;
            break;
        case 161:
            IdPagamento = info.AsInteger();
            break;
        case 501:
            TipoPessoa = v.trimmed() == QStringLiteral("0") ? QLatin1Char('J') : QLatin1Char('F');
            break;
        case 502:
            DocumentoPessoa = v;
            break;
        case 504:
            TaxaServico = valor();
            break;
        case 505:
        case 511:
            // The quantity is limited by MaxParcelasTEF because it drives the loop that creates
            // the instalments below.
            QtdParcelas = QuantidadeTEF(info, chave, MaxParcelasTEF);
            break;
        case 506:
            DataPreDatado = info.AsDate();
            break;
        case 515:
            DataHoraTransacaoCancelada = QDateTime(info.AsDate(), QTime(0, 0));
            break;
        case 516:
            NSUTransacaoCancelada = v;
            break;
        case 527:
            DataVencimento = info.AsDate();
            break;
        case 584:
            QRCode = v;
            break;
        case 589:
            CodigoOperadoraCelular = v;
            break;
        case 590:
            NomeOperadoraCelular = v;
            break;
        case 591:
            ValorRecargaCelular = valor();
            break;
        case 592:
            NumeroRecargaCelular = v;
            break;
        // The value of field 607 is the sequence under which the other fields of the same payment
        // are stored: "2" gathers 600-2, 601-2, 602-2 and so on into one record. This relies on
        // GravaInformacao numbering those fields from 1.
        case 607: {
            const int seq = info.AsInteger();
            // The first payment starts a new list, so decoding the same content again does not
            // duplicate the records.
            if (seq == 1)
                CorrespBancarios.Clear();
            auto cb = std::make_unique<TFisTEFRespCB>();
            const auto campo = [&](int id) {
                TFisInformacao x;
                x.SetAsString(Desescapa(FConteudo.LeInformacao(id, seq).AsString()));
                return x;
            };
            const auto valorDe = [&](int id) { return ValorTEF(campo(id), ChaveTEF(id, seq)); };
            cb->DataVencimento = campo(600).AsDate();
            cb->ValorPago = valorDe(601);
            cb->ValorOriginal = valorDe(602);
            cb->Acrescimo = valorDe(603);
            cb->Desconto = valorDe(604);
            cb->DataPagamento = campo(605).AsDate();
            cb->NSUTransacaoCB = campo(611).AsString();
            cb->TipoDocumento = campo(612).AsInteger();
            cb->NSUCancelamento = campo(623).AsString();
            cb->Documento = campo(624).AsString();
            CorrespBancarios.Add(std::move(cb));
            // The shared line object was refilled above.
            FConteudo.GetLinha(i);
            break;
        }
        case 609:
            CorrespBancarios.TotalTitulos = valor();
            break;
        case 610:
            CorrespBancarios.TotalTitulosNaoPago = valor();
            break;
        case 613:
            CMC7 = v;
            Cheque = v.mid(20, 6);
            break;
        case 626:
            Banco = v;
            break;
        case 627:
            Agencia = v;
            break;
        case 628:
            AgenciaDC = v;
            break;
        case 629:
            Conta = v;
            break;
        case 630:
            ContaDC = v;
            break;
        case 950:
            NFCeSAT.CNPJCredenciadora = v;
            break;
        case 951:
            NFCeSAT.Bandeira = v;
            break;
        case 952:
            NFCeSAT.Autorizacao = v;
            break;
        case 953:
            NFCeSAT.CodCredenciadora = v;
            break;
        case 1002:
            NFCeSAT.DataExpiracao = v;
            break;
        case 1003:
            NFCeSAT.DonoCartao = v;
            break;
        case 1190:
            NFCeSAT.UltimosQuatroDigitos = v;
            break;
        case 2021:
            // A number received with command 0 was masked before it was stored, so what arrives
            // here already has asterisks in the middle.
            SetPAN(v);
            break;
        case 4029:
            Desconto = valor();
            ValorTotal -= Desconto;
            break;
        case 4153:
            CodigoPSP = v;
            break;
        case 4249:
            EndToEndID = v;
            break;
        default:
            // Fields without a case of their own go to the inherited handling. Among them are the
            // 899 lines that AbrirFuncaoSiTef writes with header, sequence, document and value.
            ProcessarTipoInterno(l);
            break;
        }
    }
    // Having something to print is what makes a transaction need confirmation. Success is wider:
    // an NSU_TEF without a receipt is enough.
    QtdLinhasComprovante = std::max(ImagemComprovante1aVia.size(), ImagemComprovante2aVia.size());
    Confirmar = QtdLinhasComprovante > 0;
    Sucesso = !NSU_TEF.isEmpty() || Confirmar;
    Parcelas.Clear();
    if (QtdParcelas > 0) {
        // Equal share used for instalments that bring no value, rounded to two decimals. A total
        // of 100.00 in 3 gives 33.33, 33.33 and, for the last one, 33.34.
        const Currency media =
            ValorTotal.Divide(Currency::DeInteiro(QtdParcelas), Arredondamento::MeioPar, 2);
        Currency dadas;
        for (int p = 1; p <= QtdParcelas; ++p) {
            auto parcela = std::make_unique<TFisTEFRespParcela>();
            TFisInformacao x;
            x.SetAsString(Desescapa(FConteudo.LeInformacao(140, p).AsString()));
            QDate venc = x.AsDate();
            Currency valor;
            // The first instalment takes its value from field 524. The others take theirs from 525
            // and may have their date moved by the number of days in 508.
            if (p == 1) {
                x.SetAsString(Desescapa(FConteudo.LeInformacao(524, 1).AsString()));
                valor = ValorTEF(x, ChaveTEF(524, 1));
            } else {
                x.SetAsString(Desescapa(FConteudo.LeInformacao(508, p).AsString()));
                const int dias = x.AsInteger();
                if (venc.isValid())
                    venc = venc.addDays(dias);
                x.SetAsString(Desescapa(FConteudo.LeInformacao(525, p).AsString()));
                valor = ValorTEF(x, ChaveTEF(525, p));
            }
            if (!venc.isValid())
                venc = DataHoraTransacaoHost.date().addDays(30 * p);
            // Missing, zero and negative values are replaced. The last instalment receives what
            // remains of the total instead of the rounded share, so the cents lost or gained in
            // rounding end up there.
            if (valor <= Currency())
                valor = p == QtdParcelas ? ValorTotal - dadas : media;
            // Values received from the library are added too, so the remainder for the last
            // instalment takes them into account.
            dadas += valor;
            parcela->Vencimento = venc;
            parcela->Valor = valor;
            parcela->NSUParcela = NSU;
            Parcelas.Add(std::move(parcela));
        }
    }
}

// Installs the CliSiTef response class in place of the inherited one, which RespCliSiTef depends
// on for its cast. The request, answer, status and temporary file names are emptied, since the
// operations here go through FAPI calls.
TFisTEFDCliSiTef::TFisTEFDCliSiTef(TFisTEFD* AOwner)
    : TFisTEFDClass(AOwner, QStringLiteral("CliSiTef"), TFisTEFDTipo::gpCliSiTef) {
    auto resp = std::make_unique<TFisTEFDRespCliSiTef>();
    resp->TipoGP = TFisTEFDTipo::gpCliSiTef;
    SubstituiResp(std::move(resp));
    ArqReq.clear();
    ArqResp.clear();
    ArqSTS.clear();
    ArqTemp.clear();
    GPExeName.clear();
}

// The cast is unchecked. It holds as long as the response is the one installed by the constructor
// or another of the same class.
TFisTEFDRespCliSiTef& TFisTEFDCliSiTef::RespCliSiTef() {
    return static_cast<TFisTEFDRespCliSiTef&>(Resp());
}

// Decides the Cielo handling both in Inicializar, which announces the automation version, and in
// AbrirFuncaoSiTef, which adds the restriction. Keeping one condition makes the two agree,
// provided the owner's settings do not change in between.
bool TFisTEFDCliSiTef::UsaTratamentoCielo() {
    return !FOwner.Identificacao.SoftwareHouse().isEmpty() &&
           bool(FOwner.OnComandaECFSubtotaliza) && !FOwner.AutoEfetuarPagamento();
}

// Falls back to the time of day when no fiscal document is set: at 14:05:09 the document is
// "140509".
QString TFisTEFDCliSiTef::DocumentoPadrao() const {
    return DocumentoFiscal.isEmpty() ? Agora().toString(QStringLiteral("HHmmss")) : DocumentoFiscal;
}

// Prepares the parameters, configures the library, checks pending transactions and then marks the
// object as initialised. Both events are required up front because the dialogue calls OnExibeMenu
// and OnObtemCampo without testing them.
void TFisTEFDCliSiTef::Inicializar() {
    if (Inicializado())
        return;
    if (!OnExibeMenu)
        throw EFisTEFDErro(QStringLiteral("Evento \"OnExibeMenu\" não programado"));
    if (!OnObtemCampo)
        throw EFisTEFDErro(QStringLiteral("Evento \"OnObtemCampo\" não programado"));
    FAPI.SetInicializada(true);
    // Returns the position of the named parameter in the list, not its value, or -1 when it is
    // absent. The name before "=" is compared without regard to case.
    const auto valorDe = [&](const QString& nome) -> int {
        for (int i = 0; i < ParametrosAdicionais.size(); ++i)
            if (ParametrosAdicionais[i]
                    .section(QLatin1Char('='), 0, 0)
                    .compare(nome, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    if (PortaPinPad > 0) {
        const int i = valorDe(QStringLiteral("PortaPinPad"));
        const QString linha = QStringLiteral("PortaPinPad=") + QString::number(PortaPinPad);
        // A port already present with a value is overwritten in place, so a second initialisation
        // does not add the same parameter again. One that is absent or empty leads to a new entry.
        if (i >= 0 && !ParametrosAdicionais[i].section(QLatin1Char('='), 1).isEmpty())
            ParametrosAdicionais[i] = linha;
        else
            ParametrosAdicionais << linha;
    }
    const int cielo = valorDe(QStringLiteral("VersaoAutomacaoCielo"));
    // A version supplied by the caller wins. Otherwise the software house is padded or cut to
    // exactly eight characters and followed by "10", so "ABC" becomes ABC, five spaces and 10.
    if ((cielo < 0 || ParametrosAdicionais[cielo].section(QLatin1Char('='), 1).isEmpty()) &&
        UsaTratamentoCielo())
        ParametrosAdicionais << QStringLiteral("VersaoAutomacaoCielo=") +
                                    FOwner.Identificacao.SoftwareHouse().leftJustified(
                                        8, QLatin1Char(' '), true) +
                                    QStringLiteral("10");
    // Parameters are joined by ";" inside one pair of brackets, and the two CNPJ numbers follow in
    // a group of their own, as in [PortaPinPad=3];[ParmsClient=1=...;2=...]. The second group is
    // added when both numbers are known, and the separator is left out if the first group is
    // empty.
    QString parametros = ParametrosAdicionais.join(QLatin1Char(';')).trimmed();
    if (!parametros.isEmpty())
        parametros = QLatin1Char('[') + parametros + QLatin1Char(']');
    if (!CNPJEstabelecimento.isEmpty() && !CNPJSoftwareHouse.isEmpty())
        parametros += (parametros.isEmpty() ? QString() : QStringLiteral(";")) +
                      QStringLiteral("[ParmsClient=1=") + CNPJEstabelecimento +
                      QStringLiteral(";2=") + CNPJSoftwareHouse + QLatin1Char(']');
    // Written before the call: the 0 shown as Resultado is the fixed argument that is passed, not
    // the outcome of the configuration.
    GravaLog(QStringLiteral("*** ConfiguraIntSiTefInterativoEx. EnderecoIP: ") + EnderecoIP +
             QStringLiteral(" CodigoLoja: ") + CodigoLoja + QStringLiteral(" NumeroTerminal: ") +
             NumeroTerminal + QStringLiteral(" Resultado: 0") +
             QStringLiteral(" ParametrosAdicionais: ") + parametros);
    const int sts =
        FAPI.ConfiguraIntSiTefInterativo(EnderecoIP, CodigoLoja, NumeroTerminal, 0, parametros);
    // An empty translation stands for success, so the text and not the number decides whether
    // initialisation goes on.
    const QString erro = TFisTEFCliSiTefAPI::TraduzirErroInicializacao(sts);
    if (!erro.isEmpty())
        throw EFisTEFDErro(erro);
    GravaLog(Name() + QStringLiteral(" Inicializado CliSiTEF"));
    // Pending transactions are dealt with before the object is marked as initialised. If this
    // throws, that mark is not set and a later Inicializar does not return early.
    VerificarTransacoesPendentesClass(true);
    MarcaInicializado(true);
}

void TFisTEFDCliSiTef::DesInicializar() {
    FAPI.SetInicializada(false);
    TFisTEFDClass::DesInicializar();
}

void TFisTEFDCliSiTef::AtivarGP() {
    throw EFisTEFDErro(QStringLiteral("CliSiTef não pode ser ativado localmente"));
}

// The flag is raised by AbrirFuncaoSiTef and ConduzirFuncaoSiTef and lowered by
// FinalizarTransacao, so this check holds between the start of an operation and its closing.
void TFisTEFDCliSiTef::VerificarRequisicaoIniciada() {
    if (!FIniciouRequisicao)
        throw EFisTEFDErro(QStringLiteral("Nenhuma Requisição Iniciada"));
}

// Opens a function in the library and prepares an empty response for it. The result 10000 means
// the library expects the dialogue of ConduzirFuncaoSiTef to follow; any other value is final and
// ExecutaFuncao reports it.
int TFisTEFDCliSiTef::AbrirFuncaoSiTef(int Funcao, const QString& Header, QString Restricoes,
                                       QString Documento, Currency Valor) {
    if (!FAPI.Inicializada())
        throw EFisTEFDErro(QStringLiteral("CliSiTEF não inicializado"));
    if (Documento.isEmpty())
        Documento = DocumentoPadrao();
    FOwner.Req().SetDocumentoVinculado(Documento);
    FOwner.Req().SetValorTotal(Valor);
    // One dialogue at a time: ConduzirFuncaoSiTef raises this state and lowers it when it ends. An
    // operation started from inside an event of the dialogue is therefore refused here.
    if (AguardandoResposta())
        throw EFisTEFDErro(QStringLiteral("Requisição anterior não concluida"));
    const QString cielo = QStringLiteral("{TipoTratamento=4}");
    // The restriction goes to payment requests alone, and it is not added twice when the caller
    // has already included it.
    if (!Restricoes.contains(cielo) && EhRequisicaoPagamento(Header) && UsaTratamentoCielo())
        Restricoes += cielo;
    FIniciouRequisicao = true;
    // When DataHoraFiscal is set, FinalizarTransacao uses the same value, so opening and closing
    // carry the same date and time. It must stay unchanged between the two calls.
    const QDateTime quando = DataHoraFiscal.isValid() ? DataHoraFiscal : Agora();
    const QString data = quando.toString(QStringLiteral("yyyyMMdd"));
    const QString hora = quando.toString(QStringLiteral("HHmmss"));
    const QString valor = Valor.ParaTextoBr(2, true, Arredondamento::MeioAcima);
    // A new operation may reuse a document number. Left in the list, that number would make
    // FinalizarTransacao return without telling the library.
    FDocumentosProcessados.clear();
    GravaLog(QStringLiteral("*** IniciaFuncaoSiTefInterativo. Modalidade: ") +
             QString::number(Funcao) + QStringLiteral(" Valor: ") + valor +
             QStringLiteral(" Documento: ") + Documento + QStringLiteral(" Data: ") + data +
             QStringLiteral(" Hora: ") + hora + QStringLiteral(" Operador: ") + Operador +
             QStringLiteral(" Restricoes: ") + Restricoes);
    const int r = FAPI.IniciaFuncaoSiTefInterativo(Funcao, valor, Documento, data, hora, Operador,
                                                   Restricoes);
    TFisTEFDResp& resp = FOwner.Resp();
    resp.Clear();
    ++IDSeq;
    TFisTEFArquivo& c = resp.Conteudo();
    // These 899 lines identify the operation inside the response. They must come after Clear,
    // which would otherwise wipe them.
    c.GravaInformacao(899, 100, Header);
    c.GravaInformacao(899, 101, QString::number(IDSeq));
    c.GravaInformacao(899, 102, Documento);
    c.GravaInformacao(899, 103, QString::number(CentavosTEF(Valor)));
    // Known before the dialogue is decoded: an interrupted dialogue undoes
    // the transaction of this document.
    resp.DocumentoVinculado = Documento;
    resp.TipoGP = Tipo();
    return r;
}

// Alternates between calling the library and carrying out the command it returns, sending the
// answer back in the same buffer on the next turn. It ends when the status differs from 10000 and
// returns that status. The cleanup in terminar runs on normal and exceptional exit alike.
int TFisTEFDCliSiTef::ConduzirFuncaoSiTef() {
    using OpCampo = TFisTEFDCliSiTefOperacaoCampo;
    int32_t continua = 0, proximoComando = 0, tipoCampo = 0;
    int16_t tamanhoMinimo = 0, tamanhoMaximo = 0;
    // Shared by both directions: it brings the library's message and takes the answer back. The
    // extra byte leaves room for a terminating zero after 20000 bytes of answer.
    QByteArray buffer(20001, '\0');
    QString msgOperador, msgCliente, tituloMenu, resposta;
    bool respostaSigilosa = false;
    FIniciouRequisicao = true;
    // FinalizarTransacao reads these flags after the dialogue is over, so they are reset at the
    // start of a dialogue and not at its end.
    FCancelamento = FReimpressao = false;
    bool interromper = false, viu107 = false, finalizarSemConfirmar = false;
    FArqBackUp.clear();
    SetAguardandoResposta(true);
    FOwner.BloquearMouseTeclado(true);
    TFisTEFDRespCliSiTef& resp = RespCliSiTef();
    int resultado = 10000;
    // Asks the application whether to stop waiting. The flag is cleared first, so a refusal from
    // an earlier wait does not count again, and without a handler the dialogue simply goes on.
    const auto aguarda = [&](const QString& arquivo) {
        interromper = false;
        if (FOwner.OnAguardaResp)
            FOwner.OnAguardaResp(arquivo, 0, interromper);
        return interromper;
    };
    // Closes the dialogue: removes the backup, undoes the transaction if an interruption asked for
    // it, releases the input and the waiting state, and decodes the fields. Decoding stays last
    // because it can throw, and by then everything else has been released.
    const auto terminar = [&] {
        if (!FArqBackUp.isEmpty() && QFile::exists(FArqBackUp))
            QFile::remove(FArqBackUp);
        if (finalizarSemConfirmar)
            FinalizarTransacao(false, FOwner.Resp().DocumentoVinculado);
        FOwner.BloquearMouseTeclado(false);
        if (LogDebug)
            GravaLog(resp.ConteudoParaGuardar().join(QStringLiteral("\r\n")));
        FUltimoSTS = resultado;
        SetAguardandoResposta(false);
        // Values beyond what their field can mean end the operation with the
        // field named; the dialogue is over all the same.
        try {
            resp.ConteudoToProperty();
        } catch (const EFisTEFArquivoRecusado& e) {
            GravaLog(Name() + QStringLiteral(" Resposta recusada. ") + e.Mensagem());
            throw;
        }
    };
    try {
        do {
            GravaLog(QStringLiteral("ContinuaFuncaoSiTefInterativo, Chamando: Continua = ") +
                     QString::number(continua) + QStringLiteral(" Buffer = ") +
                     (respostaSigilosa ? Tamanho(resposta) : resposta));
            resultado =
                FAPI.ContinuaFuncaoSiTefInterativo(proximoComando, tipoCampo, tamanhoMinimo,
                                                   tamanhoMaximo, buffer.data(), 20001, continua);
            // Goes back to "continue" on each turn; going back or cancelling has to be requested
            // again by the handling below.
            continua = 0;
            // The raw bytes end at the first zero, or at the buffer size if there is none. They
            // are kept beside the decoded text because command 0 stores bytes, while messages and
            // menus need text.
            QByteArray bruto(buffer.constData(),
                             static_cast<int>(qstrnlen(buffer.constData(), 20001)));
            while (!bruto.isEmpty() && bruto.back() == ' ')
                bruto.chop(1);
            const QString mensagem = UsaUTF8 ? QString::fromUtf8(bruto) : DeCp1252(bruto);
            resposta.clear();
            respostaSigilosa = false;
            bool voltarMenu = false, digitado = true;
            QString mensagemLog = mensagem;
            // The message is written to the log further down, so a card number is masked and field
            // 1002 is reduced to its length beforehand.
            if (proximoComando == 0 && tipoCampo == 2021)
                mensagemLog = MascaraPAN(mensagem);
            else if (proximoComando == 0 && tipoCampo == 1002)
                mensagemLog = Tamanho(mensagem);
            GravaLog(QStringLiteral("ContinuaFuncaoSiTefInterativo, Retornos: STS = ") +
                     QString::number(resultado) + QStringLiteral(" ProximoComando = ") +
                     QString::number(proximoComando) + QStringLiteral(" TipoCampo = ") +
                     QString::number(tipoCampo) + QStringLiteral(" Buffer = ") + mensagemLog +
                     QStringLiteral(" Tam.Min = ") + QString::number(tamanhoMinimo) +
                     QStringLiteral(" Tam.Max = ") + QString::number(tamanhoMaximo));
            if (resultado == 10000) {
                if (tipoCampo > 0) {
                    // Answers prepared by GravaResposta as "id=value" are looked up by the field
                    // the library names. The value becomes the initial answer handed to
                    // OnObtemCampo, and it is treated as sensitive so the log shows its length.
                    for (const QString& r : Respostas)
                        if (r.section(QLatin1Char('='), 0, 0).trimmed() ==
                            QString::number(tipoCampo)) {
                            resposta = r.section(QLatin1Char('='), 1);
                            respostaSigilosa = true;
                        }
                }
                switch (proximoComando) {
                // Command 0 delivers a field to be stored. Fields 15, 25 and 29 count by their
                // presence, so "True" is written whatever came in the buffer, and a card number in
                // 2021 is masked before it reaches the response.
                case 0:
                    if (tipoCampo == 15 || tipoCampo == 25 || tipoCampo == 29)
                        resp.GravaInformacao(tipoCampo, "True");
                    else
                        resp.GravaInformacao(tipoCampo, tipoCampo == 2021
                                                            ? ParaCp1252(MascaraPAN(mensagem))
                                                            : bruto);
                    // The response is copied to a file at these points, so a copy exists if the
                    // program stops in mid-dialogue. CopiarResposta deletes the previous copy
                    // first, and terminar removes the last one.
                    if (tipoCampo == 1 || tipoCampo == 133 || tipoCampo == 952)
                        FArqBackUp = CopiarResposta();
                    else if (tipoCampo >= 56 && tipoCampo <= 58)
                        FReimpressao = true;
                    else if (tipoCampo == 107)
                        viu107 = true;
                    else if (tipoCampo == 110)
                        FCancelamento = true;
                    break;
                case 1:
                    msgOperador = ComQuebras(mensagem);
                    FOwner.DoExibeMsg(Op::opmExibirMsgOperador, msgOperador, tipoCampo == 5005);
                    break;
                case 2:
                    msgCliente = ComQuebras(mensagem);
                    FOwner.DoExibeMsg(Op::opmExibirMsgCliente, msgCliente, tipoCampo == 5005);
                    break;
                case 3:
                    msgOperador = msgCliente = ComQuebras(mensagem);
                    FOwner.DoExibeMsg(Op::opmExibirMsgOperador, msgOperador, tipoCampo == 5005);
                    FOwner.DoExibeMsg(Op::opmExibirMsgCliente, msgCliente, tipoCampo == 5005);
                    // Once field 107 has been seen, a message shown to both sides also works as a
                    // waiting point. An interruption then cancels the dialogue and has terminar
                    // undo the transaction, as with command 52.
                    if (viu107 && aguarda(QStringLiteral("52"))) {
                        continua = -1;
                        finalizarSemConfirmar = true;
                    }
                    break;
                case 4:
                    // The title arrives before the menu itself and is kept for the coming command
                    // 21 until command 14 clears it.
                    tituloMenu = mensagem;
                    break;
                case 11:
                    msgOperador.clear();
                    FOwner.DoExibeMsg(Op::opmRemoverMsgOperador, QString());
                    break;
                case 12:
                    msgCliente.clear();
                    FOwner.DoExibeMsg(Op::opmRemoverMsgCliente, QString());
                    break;
                case 13:
                    msgOperador.clear();
                    msgCliente.clear();
                    FOwner.DoExibeMsg(Op::opmRemoverMsgOperador, QString());
                    FOwner.DoExibeMsg(Op::opmRemoverMsgCliente, QString());
                    break;
                case 14:
                    tituloMenu.clear();
                    break;
                case 20:
                    // Yes is sent as "0" and no as "1". The answer is marked as not sensitive and
                    // appears in full in the log.
                    resposta = FOwner.DoExibeMsg(Op::opmYesNo, mensagem.isEmpty()
                                                                   ? QStringLiteral("CONFIRMA ?")
                                                                   : mensagem) == mrYes
                                   ? QStringLiteral("0")
                                   : QStringLiteral("1");
                    respostaSigilosa = false;
                    // An interruption stays in force over the following turns and keeps sending
                    // -1. Answering no to field 5013 withdraws it, and the dialogue carries on
                    // normally.
                    if (tipoCampo == 5013 && resposta == QStringLiteral("1"))
                        interromper = false;
                    break;
                case 21: {
                    // Options come as "code:text" separated by ";". With "1:A;2:B", item 1 selects
                    // the second option and sends "2". An index outside the list, such as the
                    // initial -1, cancels unless the handler asked to go back.
                    const QStringList opcoes = mensagem.split(QLatin1Char(';'));
                    int item = -1;
                    // Mouse and keyboard are released while the user chooses and locked again
                    // afterwards; the same is done around OnObtemCampo.
                    FOwner.BloquearMouseTeclado(false);
                    OnExibeMenu(tituloMenu, opcoes, item, voltarMenu);
                    FOwner.BloquearMouseTeclado(true);
                    respostaSigilosa = false;
                    if (!voltarMenu) {
                        if (item >= 0 && item < opcoes.size())
                            resposta = opcoes[item].section(QLatin1Char(':'), 0, 0);
                        else
                            digitado = false;
                    }
                    break;
                }
                case 22:
                    FOwner.DoExibeMsg(Op::opmOK, mensagem.isEmpty()
                                                     ? QStringLiteral("PRESSIONE <ENTER>")
                                                     : mensagem);
                    break;
                case 23:
                    if (aguarda(QStringLiteral("23")))
                        continua = -1;
                    break;
                case 30:
                case 31:
                case 34:
                case 35:
                case 41: {
                    const OpCampo op = proximoComando == 30   ? OpCampo::tcString
                                       : proximoComando == 31 ? OpCampo::tcCMC7
                                       : proximoComando == 34 ? OpCampo::tcDouble
                                       : proximoComando == 35 ? OpCampo::tcBarCode
                                                              : OpCampo::tcStringMask;
                    FOwner.BloquearMouseTeclado(false);
                    // The handler receives a prepared answer, if there is one, in resposta and may
                    // keep or replace it. It can also clear digitado to cancel or set voltarMenu
                    // to return to the previous step.
                    OnObtemCampo(mensagem, tamanhoMinimo, tamanhoMaximo, tipoCampo, op, resposta,
                                 digitado, voltarMenu);
                    respostaSigilosa = true;
                    if (proximoComando == 30) {
                        // Typed text is stored for decoding but marked, so ConteudoParaGuardar
                        // leaves it out.
                        resp.MarcaSigiloso(tipoCampo);
                        resp.GravaInformacao(tipoCampo,
                                             UsaUTF8 ? resposta.toUtf8() : ParaCp1252(resposta));
                    } else if (proximoComando == 34) {
                        // Amounts are brought to a uniform text with two decimals before they are
                        // sent. Text that cannot be read as an amount is sent as zero.
                        const auto v =
                            Currency::DeTextoBr(resposta.trimmed(), Arredondamento::MeioAcima);
                        resposta =
                            (v ? *v : Currency()).ParaTextoBr(2, true, Arredondamento::MeioAcima);
                    }
                    FOwner.BloquearMouseTeclado(true);
                    break;
                }
                case 50:
                    FOwner.DoExibeQRCode(ComQuebras(mensagem));
                    break;
                case 51:
                    FOwner.DoExibeQRCode(QString());
                    break;
                case 52:
                    if (aguarda(QStringLiteral("52"))) {
                        continua = -1;
                        finalizarSemConfirmar = true;
                    }
                    break;
                default:
                    break;
                }
            } else
                GravaLog(QStringLiteral("*** ContinuaFuncaoSiTefInterativo, Finalizando: STS = ") +
                         QString::number(resultado));
            // Going back takes precedence over cancelling when both were requested: 1 returns to
            // the previous step, -1 ends the operation and 0 continues.
            if (voltarMenu)
                continua = 1;
            else if (!digitado || interromper)
                continua = -1;
            // The screen is cleared of messages that belong to the step being left, since the
            // library may not send the commands that remove them.
            if ((voltarMenu && resultado == 10000) || !digitado) {
                FOwner.DoExibeMsg(Op::opmRemoverMsgOperador, QString());
                FOwner.DoExibeMsg(Op::opmRemoverMsgCliente, QString());
            }
            // The old message has to be wiped first: a shorter answer would otherwise be followed
            // by its remains. Copying at most 20000 bytes keeps the last byte at zero.
            buffer.fill('\0');
            const QByteArray r = UsaUTF8 ? resposta.toUtf8() : ParaCp1252(resposta);
            memcpy(buffer.data(), r.constData(), std::min<qsizetype>(r.size(), 20000));
        } while (resultado == 10000);
    } catch (...) {
        // The cleanup still has to run, but a second exception from it would hide the one that
        // broke the dialogue, so it is dropped and the first is thrown again.
        try {
            terminar();
        } catch (...) {
        }
        throw;
    }
    terminar();
    return resultado;
}

void TFisTEFDCliSiTef::MostrarErroFuncao(int Resultado) {
    const QString texto = TFisTEFCliSiTefAPI::TraduzirErroTransacao(Resultado);
    if (ExibirErroRetorno && !texto.isEmpty())
        FOwner.DoExibeMsg(Op::opmOK, texto);
}

// Common path of the operations: opens the function, runs the dialogue if the library asks for one
// with 10000, and reports a result other than 0. Callers treat 0 as the one successful result.
int TFisTEFDCliSiTef::ExecutaFuncao(int Funcao, const QString& Header, const QString& Restricoes,
                                    const QString& Documento, Currency Valor) {
    int r = AbrirFuncaoSiTef(Funcao, Header, Restricoes, Documento, Valor);
    if (r == 10000)
        r = ConduzirFuncaoSiTef();
    if (r != 0)
        MostrarErroFuncao(r);
    return r;
}

// Keeps a single backup per dialogue by deleting the earlier file before the inherited method
// writes a new one. If the old file cannot be deleted, it throws instead of leaving two copies
// behind.
QString TFisTEFDCliSiTef::CopiarResposta() {
    if (!FArqBackUp.isEmpty() && QFile::exists(FArqBackUp) && !QFile::remove(FArqBackUp))
        throw EFisTEFArquivo(
            QStringLiteral("Não foi possivel apagar o arquivo \"%1\" de backup!").arg(FArqBackUp));
    FArqBackUp.clear();
    return TFisTEFDClass::CopiarResposta();
}

// Used by operations that register no payment. A receipt, if there is one, is printed through the
// pending list; without one just the state changes.
void TFisTEFDCliSiTef::ProcessarResposta() {
    GravaLog(Name() + QStringLiteral(" ProcessarResposta: ") + Resp().Header);
    FOwner.SetEstadoResp(TFisTEFDRespEstado::respProcessando);
    if (Resp().QtdLinhasComprovante > 0)
        ImprimirComoPendente();
}

// Keeps a copy of the response in the pending list, because the shared response is cleared by the
// next operation. Depending on the owner's settings it then registers the payment and, once
// nothing remains to be paid, closes the coupon and prints the pending receipts.
bool TFisTEFDCliSiTef::ProcessarRespostaPagamento(const QString& IndiceFPG_ECF, Currency Valor) {
    TFisTEFDResp& resp = Resp();
    resp.SetIndiceFPG_ECF(IndiceFPG_ECF);
    CopiarResposta();
    resp.ViaClienteReduzida = FOwner.ImprimirViaClienteReduzida;
    auto copia = CriarResposta(Tipo());
    copia->Assign(resp);
    auto& pendentes = FOwner.RespostasPendentes();
    TFisTEFDResp& pendente = pendentes.Add(std::move(copia));
    // A payment the printer could not register is undone: not approved for the caller.
    if (FOwner.AutoEfetuarPagamento() && !RegistrarPagamento(pendente, IndiceFPG_ECF, Valor))
        return false;
    if (pendentes.SaldoRestante() <= Currency() && FOwner.AutoFinalizarCupom()) {
        FOwner.FinalizarCupom();
        FOwner.ImprimirTransacoesPendentes();
    }
    return true;
}

void TFisTEFDCliSiTef::ATV() {
    if (ExecutaFuncao(OperacaoATV, QStringLiteral("ATV"), QString(), QString(), Currency()) == 0)
        ProcessarResposta();
}

bool TFisTEFDCliSiTef::ADM() {
    if (ExecutaFuncao(OperacaoADM, QStringLiteral("ADM"), Restricoes, QString(), Currency()) != 0)
        return false;
    ProcessarResposta();
    return true;
}

bool TFisTEFDCliSiTef::CRT(Currency Valor, const QString& IndiceFPG_ECF,
                           const QString& DocumentoVinculado, int) {
    if (!Valor.EhZero())
        VerificarTransacaoPagamento(Valor);
    // The document is chosen in steps: the one given by the caller, then DocumentoFiscal and, if
    // both are empty, the time of day supplied by DocumentoPadrao inside AbrirFuncaoSiTef.
    const QString documento = DocumentoVinculado.isEmpty() ? DocumentoFiscal : DocumentoVinculado;
    if (ExecutaFuncao(OperacaoCRT, QStringLiteral("CRT"),
                      Restricoes.isEmpty() ? QStringLiteral("[10]") : Restricoes, documento,
                      Valor) != 0)
        return false;
    return ProcessarRespostaPagamento(IndiceFPG_ECF, Valor);
}

// Prepares the answer to a field the library may ask for later in the dialogue. An earlier answer
// for the same field is removed, and the list is walked backwards so that removals do not shift
// the entries still to be checked.
void TFisTEFDCliSiTef::GravaResposta(int Identificacao, const QString& valor) {
    const QString chave = QString::number(Identificacao);
    for (int i = Respostas.size() - 1; i >= 0; --i)
        if (Respostas[i].section(QLatin1Char('='), 0, 0).trimmed() == chave)
            Respostas.removeAt(i);
    Respostas << chave + QLatin1Char('=') + valor;
}

bool TFisTEFDCliSiTef::CHQ(Currency Valor, const QString& IndiceFPG_ECF,
                           const QString& DocumentoVinculado, const QString& CMC7, QChar TipoPessoa,
                           const QString& DocumentoPessoa, const QDate& DataCheque,
                           const QString& Banco, const QString& Agencia, const QString& AgenciaDC,
                           const QString& Conta, const QString& ContaDC, const QString& Cheque,
                           const QString& ChequeDC, const QString& Compensacao) {
    // Unlike CRT, the payment check here also requires a document number from the caller, not just
    // a value other than zero.
    if (!DocumentoVinculado.isEmpty() && !Valor.EhZero())
        VerificarTransacaoPagamento(Valor);
    const QString documento = DocumentoVinculado.isEmpty() ? DocumentoFiscal : DocumentoVinculado;
    GravaResposta(501, TipoPessoa == QLatin1Char('J') ? QStringLiteral("1") : QStringLiteral("0"));
    const QString doc = SoDigitos(DocumentoPessoa.trimmed());
    if (!doc.isEmpty())
        GravaResposta(502, doc);
    if (DataCheque.isValid())
        GravaResposta(506, DataCheque.toString(QStringLiteral("ddMMyyyy")));
    // Field 517 has two forms: "1:" followed by the CMC7 as read, or "0:" followed by the cheque
    // data in fixed widths, 29 digits in total.
    if (!CMC7.isEmpty())
        GravaResposta(517, QStringLiteral("1:") + CMC7);
    else {
        const auto campo = [](const QString& s, int largura) {
            // Punctuation is dropped, short values are filled with zeros on the left and long ones
            // lose their last digits. Banco "1" becomes "001" and an empty value becomes zeros, so
            // later parts keep their positions.
            return SoDigitos(s.trimmed()).rightJustified(largura, QLatin1Char('0'), true);
        };
        GravaResposta(517, QStringLiteral("0:") + campo(Compensacao, 3) + campo(Banco, 3) +
                               campo(Agencia, 4) + campo(AgenciaDC, 1) + campo(Conta, 10) +
                               campo(ContaDC, 1) + campo(Cheque, 6) + campo(ChequeDC, 1));
    }
    if (ExecutaFuncao(OperacaoCHQ, QStringLiteral("CHQ"),
                      Restricoes.isEmpty() ? QStringLiteral("[15;25]") : Restricoes, documento,
                      Valor) != 0)
        return false;
    return ProcessarRespostaPagamento(IndiceFPG_ECF, Valor);
}

// Prepares value, date and NSU of the original transaction as answers before the dialogue starts,
// so the fields come already filled in when the library asks for them. The value is given to both
// 146 and 147.
bool TFisTEFDCliSiTef::CNC(const QString&, const QString& NSU, const QDateTime& DataHoraTransacao,
                           Currency Valor, const QString&) {
    const QString valor = Valor.ParaTextoBr(2, false, Arredondamento::MeioAcima);
    GravaResposta(146, valor);
    GravaResposta(147, valor);
    GravaResposta(515, DataHoraTransacao.date().toString(QStringLiteral("ddMMyyyy")));
    GravaResposta(516, NSU);
    if (ExecutaFuncao(OperacaoCNC, QStringLiteral("CNC"),
                      Restricoes.isEmpty() ? QStringLiteral("[10]") : Restricoes, QString(),
                      Valor) != 0)
        return false;
    ProcessarResposta();
    return true;
}

bool TFisTEFDCliSiTef::PRE(Currency Valor, const QString&, int) {
    if (ExecutaFuncao(OperacaoPRE, QStringLiteral("PRE"), Restricoes, QString(), Valor) != 0)
        return false;
    ProcessarResposta();
    return true;
}

void TFisTEFDCliSiTef::NCN(const QString&, const QString&, const QString& Finalizacao, Currency,
                           const QString& DocumentoVinculado) {
    FinalizarTransacao(false, DocumentoVinculado, Finalizacao);
}

void TFisTEFDCliSiTef::CNF(const QString&, const QString&, const QString& Finalizacao,
                           const QString& DocumentoVinculado) {
    FinalizarTransacao(true, DocumentoVinculado, Finalizacao);
}

// Chooses which document to request on the pin pad: 1 for "F", 2 for "J" and 3 for other input. An
// empty answer is reported as failure.
bool TFisTEFDCliSiTef::CDP(const QString& EntidadeCliente, QString& Resposta) {
    const int tipo = EntidadeCliente == QStringLiteral("F")   ? 1
                     : EntidadeCliente == QStringLiteral("J") ? 2
                                                              : 3;
    Resposta = FAPI.ObtemDadoPinPadDiretoEx(tipo, PinPadChaveAcesso, PinPadIdentificador);
    return !Resposta.isEmpty();
}

void TFisTEFDCliSiTef::ExibirMensagemPinPad(const QString& MsgPinPad) {
    const int sts = FAPI.DefineMensagemPermanentePinPad(MsgPinPad);
    const QString texto = TFisTEFCliSiTefAPI::TraduzirErroTransacao(sts);
    if (sts != 0 && !texto.isEmpty())
        throw EFisTEFDErro(texto);
}

// Confirms or undoes a transaction in the library, at most once per document within an operation,
// and tells the operator when it was not confirmed. Reprints end here without a call.
void TFisTEFDCliSiTef::FinalizarTransacao(bool Confirma, const QString& DocumentoVinculado,
                                          const QString& ParamAdic) {
    // Prepared answers belong to the finished operation; kept, they would fill in fields of the
    // next one. They are dropped even when the method returns early below.
    Respostas.clear();
    FIniciouRequisicao = false;
    // The list has the form "123|456|". Splitting it always yields an empty item, so an empty
    // document number also counts as processed and is not sent.
    if (FReimpressao || FDocumentosProcessados.split(QLatin1Char('|')).contains(DocumentoVinculado))
        return;
    FDocumentosProcessados += DocumentoVinculado + QLatin1Char('|');
    QDateTime quando;
    if (DataHoraFiscal.isValid()) {
        quando = DataHoraFiscal;
        // The fiscal time serves one transaction and is cleared once used, so it does not reach
        // the next.
        DataHoraFiscal = QDateTime();
    } else {
        quando = Resp().DataHoraTransacaoComprovante;
        // The receipt time is used while it is less than three days old: a receipt from the 10th
        // still counts on the 12th, but on the 13th the current time replaces it.
        if (!quando.isValid() || quando.date().daysTo(Hoje()) >= 3)
            quando = Agora();
    }
    const QString data = quando.toString(QStringLiteral("yyyyMMdd"));
    const QString hora = quando.toString(QStringLiteral("HHmmss"));
    // A completed cancellation is confirmed in the library even when the caller asks to undo, so
    // the cancellation itself stands. The operator is then told that it went through and receives
    // the NSU for a reprint.
    const int16_t flag = (Confirma || FCancelamento) ? 1 : 0;
    GravaLog(QStringLiteral("*** FinalizaTransacaoSiTefInterativo. Confirma: ") +
             (flag ? QStringLiteral("SIM") : QStringLiteral("NAO")) +
             QStringLiteral(" Documento: ") + DocumentoVinculado + QStringLiteral(" Data: ") +
             data + QStringLiteral(" Hora: ") + hora);
    FAPI.FinalizaFuncaoSiTefInterativo(flag, DocumentoVinculado, data, hora, ParamAdic);
    if (Confirma)
        return;
    if (FCancelamento) {
        FOwner.DoExibeMsg(
            Op::opmOK,
            QStringLiteral("Transação T.E.F. realizada com sucesso.\r\nPara reimpressão, favor "
                           "solicitar o último cupom.\r\n") +
                Resp().NSU +
                QStringLiteral("\r\nNo caso da Cielo, utilize apenas os 6 últimos dígitos"));
        return;
    }
    QChar estado;
    try {
        estado = FOwner.EstadoECF();
    } catch (const std::exception&) {
        // If the printer state cannot be read, it is taken as 'O', so the operator gets the short
        // message without the request to retain the coupon.
        estado = QLatin1Char('O');
    }
    FOwner.DoExibeMsg(
        Op::opmOK, estado == QLatin1Char('O')
                       ? QStringLiteral("Transação T.E.F. não efetuada.")
                       : QStringLiteral("Transação T.E.F. não efetuada.\r\nFavor reter o Cupom"));
}

int TFisTEFDCliSiTef::DefineMensagemPermanentePinPad(const QString& Mensagem) {
    return FAPI.DefineMensagemPermanentePinPad(Mensagem);
}

int TFisTEFDCliSiTef::ObtemQuantidadeTransacoesPendentes(const QDate& Data,
                                                         const QString& CupomFiscal) {
    return FAPI.ObtemQuantidadeTransacoesPendentes(Data, CupomFiscal);
}

// Passes the direct exchange on to the library. The transmitted data appears in the log by length
// alone, while the other arguments shown there are written in full.
int TFisTEFDCliSiTef::EnviaRecebeSiTefDireto(int16_t RedeDestino, int16_t FuncaoSiTef,
                                             int16_t OffsetCartao, const QString& DadosTx,
                                             QString& DadosRx, int16_t& CodigoResposta,
                                             int16_t TempoEsperaRx, const QString& CupomFiscal,
                                             bool Confirmar, const QString& Operador) {
    GravaLog(QStringLiteral("EnviaRecebeSiTefDireto -> Rede:") + QString::number(RedeDestino) +
             QStringLiteral(", Funcao:") + QString::number(FuncaoSiTef) +
             QStringLiteral(", OffsetCartao:") + QString::number(OffsetCartao) +
             QStringLiteral(", DadosTx:") + Tamanho(DadosTx) + QStringLiteral(", TimeOut:") +
             QString::number(TempoEsperaRx) + QStringLiteral(", Cupom:") + CupomFiscal +
             QStringLiteral(", Confirmar:") +
             (Confirmar ? QStringLiteral("SIM") : QStringLiteral("NAO")));
    return FAPI.EnviaRecebeSiTefDireto(RedeDestino, FuncaoSiTef, OffsetCartao, DadosTx, DadosRx,
                                       CodigoResposta, TempoEsperaRx, CupomFiscal, Confirmar,
                                       Operador);
}

int TFisTEFDCliSiTef::ValidaCampoCodigoEmBarras(const QString& Dados, int16_t& Tipo) {
    GravaLog(QStringLiteral("ValidaCampoCodigoEmBarras -> Dados:") + Dados);
    return FAPI.ValidaCampoCodigoEmBarras(Dados, Tipo);
}

bool TFisTEFDCliSiTef::VerificaPresencaPinPad() {
    GravaLog(QStringLiteral("VerificaPresencaPinpad"));
    return FAPI.VerificaPresencaPinPad();
}

QString TFisTEFDCliSiTef::ObtemDadoPinPadDiretoEx(int TipoDocumento, const QString& ChaveAcesso,
                                                  const QString& Identificador) {
    return FAPI.ObtemDadoPinPadDiretoEx(TipoDocumento, ChaveAcesso, Identificador);
}

} // namespace velk
