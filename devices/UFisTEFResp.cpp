/*
 * Decodes the key lines of a payment answer into fields and totals the pending answers. LeArquivo
 * clears, loads and calls ConteudoToProperty; the text format handles its own keys there and
 * passes unknown ones to ProcessarTipoInterno, which reads the program's own 899 lines. Writers
 * such as SetCNFEnviado put their value back into the lines, so a later decode finds it again.
 * Counts and amounts go through checks that throw EFisTEFArquivoRecusado, and LeArquivo then
 * empties the response, so no half-decoded answer remains.
 */
#include "UFisTEFResp.h"

#include "UFisTEFErro.h"

namespace velk {

// Rounds to two places with ties going to the even cent: 0.125 becomes 0.12 and 0.135 becomes
// 0.14.
Currency CentavosMeioPar(Currency v) {
    return v.Arredonda(2, Arredondamento::MeioPar);
}

namespace {
// Never returns, which is why QuantidadeTEF can end with this call and no return. The file is not
// known at this level; LeArquivo adds its name when it catches the error.
[[noreturn]] void RecusaCampo(const QString& chave, const QString& limite, const QString& valor) {
    // A value as long as the file itself has no place in a log line.
    const QString mostrado = valor.size() > 30 ? valor.left(30) + QStringLiteral("...") : valor;
    throw EFisTEFArquivoRecusado(QStringLiteral("Campo ") + chave +
                                 QStringLiteral(" fora do limite (") + limite +
                                 QStringLiteral("): ") + mostrado);
}
} // namespace

// Reads a count from 0 to maximo. With a maximum of 99, "12" gives 12, "abc" gives 0, and "100" or
// "-1" is refused. A number too long for 64 bits fails the conversion but is still a number, so it
// is refused and not read as 0.
int QuantidadeTEF(const TFisInformacao& info, const QString& chave, int maximo) {
    const QString t = info.AsString().trimmed();
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (ok && n >= 0 && n <= maximo)
        return static_cast<int>(n);
    // Not a number at all reads as none, as every integer of the format does.
    if (!ok && !NumeroInteiroTEF(t))
        return 0;
    RecusaCampo(chave, QStringLiteral("0 a %1").arg(maximo), t);
}

// AsValor reports an amount beyond the limit through fora. MaxCentavosTEF counts cents, so the
// message multiplies it by Escala / 100 to get the scaled units DeEscalado expects.
Currency ValorTEF(const TFisInformacao& info, const QString& chave) {
    bool fora = false;
    const Currency v = info.AsValor(&fora);
    if (fora)
        RecusaCampo(
            chave,
            QStringLiteral("valor até ") +
                Currency::DeEscalado(MaxCentavosTEF * (Currency::Escala / 100)).ParaTextoBr(2),
            info.AsString().trimmed());
    return v;
}

// Exactly MaxLinhasComprovanteTEF lines still pass; one more throws.
void ConfereLinhasComprovanteTEF(qsizetype linhas, const QString& chave) {
    if (linhas > MaxLinhasComprovanteTEF)
        RecusaCampo(chave, QStringLiteral("0 a %1 linhas").arg(MaxLinhasComprovanteTEF),
                    QString::number(linhas));
}

// NSUCancelamento outlives the reset: it is saved, the whole object is replaced by a fresh one,
// and it is put back.
void TFisTEFRespCB::Clear() {
    const QString cancelamento = NSUCancelamento;
    *this = TFisTEFRespCB();
    NSUCancelamento = cancelamento;
}

// Copies everything except NSUCancelamento, which stays that of the receiving object.
void TFisTEFRespCB::Assign(const TFisTEFRespCB& o) {
    const QString cancelamento = NSUCancelamento;
    *this = o;
    NSUCancelamento = cancelamento;
}

void TFisTEFResp::Clear() {
    // The cast limits the assignment to the TFisTEFRespCampos part. The members outside it are
    // reset one by one below, and a new one has to be added here and in Assign.
    static_cast<TFisTEFRespCampos&>(*this) = TFisTEFRespCampos();
    FConteudo.Clear();
    FPAN.clear();
    FArqBackup.clear();
    FCNFEnviado = false;
    FTipoParcelamento = 0;
}

void TFisTEFResp::Assign(const TFisTEFResp& Source) {
    // Assigning a response to itself must leave it as it is, without running the decode again.
    if (&Source == this)
        return;
    FConteudo.SetConteudo(Source.FConteudo.Conteudo());
    static_cast<TFisTEFRespCampos&>(*this) = Source;
    FPAN = Source.FPAN;
    FArqBackup = Source.FArqBackup;
    FCNFEnviado = Source.FCNFEnviado;
    FTipoParcelamento = Source.FTipoParcelamento;
    ConteudoToProperty();
}

// Load errors pass through unchanged because loading stands outside the try. Only a refused field
// is caught, to clear the response and rethrow with the file name, which the caller can then read
// from Arquivo().
void TFisTEFResp::LeArquivo(const QString& NomeArquivo) {
    Clear();
    FConteudo.LeArquivo(NomeArquivo);
    try {
        ConteudoToProperty();
    } catch (const EFisTEFArquivoRecusado& e) {
        Clear();
        throw EFisTEFArquivoRecusado(QStringLiteral("Arquivo: ") + NomeArquivo +
                                         QStringLiteral(" recusado. ") + e.Mensagem(),
                                     NomeArquivo);
    }
}

void TFisTEFResp::ConteudoToProperty() {
    for (int i = 0; i < FConteudo.Count(); ++i)
        ProcessarTipoInterno(FConteudo.GetLinha(i));
}

// Handles field 899 only, where the sequence tells which value the line holds. Other identifiers
// and unknown sequences are ignored without an error.
void TFisTEFResp::ProcessarTipoInterno(TFisTEFLinha& Linha) {
    if (Linha.Identificacao() != 899)
        return;
    const TFisInformacao& info = Linha.Informacao();
    switch (Linha.Sequencia()) {
    case 1:
        // Accepts "s" as well as "S", and anything else means not sent. Sequence 105 is stricter:
        // only the exact text "True" counts.
        FCNFEnviado = info.AsString().toUpper() == QStringLiteral("S");
        break;
    case 100:
        Header = info.AsString();
        break;
    case 101:
        ID = info.AsInteger();
        break;
    case 102:
        DocumentoVinculado = info.AsString();
        break;
    case 103:
        ValorTotal += ValorTEF(info, ChaveTEF(899, 103));
        break;
    case 104:
        Rede = info.AsString();
        break;
    case 105:
        Confirmar = info.AsString() == QStringLiteral("True");
        break;
    case 500:
        IdPagamento = info.AsInteger();
        break;
    case 501:
        IdRespostaFiscal = info.AsInteger();
        break;
    case 502:
        SerialPOS = info.AsString();
        break;
    case 503:
        Estabelecimento = info.AsString();
        break;
    default:
        break;
    }
}

// Fills BIN and the last four digits from the card number, but only where they are still empty, so
// values already decoded win. "123456******7890" gives BIN "123456" and "7890". An empty or
// unchanged number is ignored.
void TFisTEFResp::SetPAN(const QString& valor) {
    const QString pan = valor.trimmed();
    if (pan == FPAN || pan.isEmpty())
        return;
    FPAN = pan;
    if (BIN.isEmpty()) {
        int n = 0;
        while (n < pan.size() && n < 6 && pan[n].isDigit())
            ++n;
        // Six leading digits are enough. With fewer, the text counts only if masked:
        // "1234****7890" gives "1234", while a bare "12345" leaves BIN empty.
        if (n == 6 || pan.contains(QLatin1Char('*')))
            BIN = pan.left(n);
    }
    if (NFCeSAT.UltimosQuatroDigitos.isEmpty()) {
        // Counts digits back from the end and stops at the first other character, so a mask never
        // gets into the result, which may be shorter than four.
        int n = 0;
        while (n < pan.size() && n < 4 && pan[pan.size() - 1 - n].isDigit())
            ++n;
        NFCeSAT.UltimosQuatroDigitos = pan.right(n);
    }
}

// Also writes 899-001, the line from which ProcessarTipoInterno restores the flag.
void TFisTEFResp::SetCNFEnviado(bool valor) {
    FCNFEnviado = valor;
    FConteudo.GravaInformacao(899, 1, valor ? QStringLiteral("S") : QStringLiteral("N"));
}

// 0 means the shop grants the instalments and 1 the administrator; any other number sets
// parcNenhum.
void TFisTEFResp::SetTipoParcelamento(int valor) {
    FTipoParcelamento = valor;
    ParceladoPor = valor == 0   ? TFisTEFRespParceladoPor::parcLoja
                   : valor == 1 ? TFisTEFRespParceladoPor::parcADM
                                : TFisTEFRespParceladoPor::parcNenhum;
}

void TFisTEFDResp::Clear() {
    TFisTEFResp::Clear();
    FIndiceFPG_ECF.clear();
    FOrdemPagamento = 0;
}

void TFisTEFDResp::Assign(const TFisTEFResp& Source) {
    if (const auto* d = dynamic_cast<const TFisTEFDResp*>(&Source)) {
        TipoGP = d->TipoGP;
        FIndiceFPG_ECF = d->FIndiceFPG_ECF;
        FOrdemPagamento = d->FOrdemPagamento;
    }
    TFisTEFResp::Assign(Source);
}

// Takes sequences 2 and 3 of field 899 and leaves everything else to the base, so a sequence
// handled here never reaches the base switch.
void TFisTEFDResp::ProcessarTipoInterno(TFisTEFLinha& Linha) {
    if (Linha.Identificacao() == 899 && Linha.Sequencia() == 2)
        FIndiceFPG_ECF = Linha.Informacao().AsString();
    else if (Linha.Identificacao() == 899 && Linha.Sequencia() == 3)
        FOrdemPagamento = Linha.Informacao().AsInteger();
    else
        TFisTEFResp::ProcessarTipoInterno(Linha);
}

void TFisTEFDResp::SetIndiceFPG_ECF(const QString& valor) {
    FIndiceFPG_ECF = valor;
    FConteudo.GravaInformacao(899, 2, valor);
}

void TFisTEFDResp::SetOrdemPagamento(int valor) {
    FOrdemPagamento = valor;
    FConteudo.GravaInformacao(899, 3, QString::number(valor));
}

// Approves any text that converts to zero, such as "0" or "00", and "P1" in either case. Empty
// text fails the conversion and is not approved.
bool TFisTEFDRespTXT::TransacaoAprovada() const {
    const QString s = StatusTransacao.trimmed();
    bool ok = false;
    const int n = s.toInt(&ok);
    return (ok && n == 0 && !s.isEmpty()) ||
           s.compare(QStringLiteral("P1"), Qt::CaseInsensitive) == 0;
}

namespace {
// Removes at most one quote from each end, independently of the other; quotes inside the text
// stay.
QString SemAspas(QString s) {
    if (s.startsWith(QLatin1Char('"')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('"')))
        s.chop(1);
    return s;
}
} // namespace

void TFisTEFDRespTXT::ConteudoToProperty() {
    // The receipt lines are appended further down and the date is set only when valid, so without
    // this reset a second decode would double the lines or keep an old date.
    DataHoraTransacaoComprovante = QDateTime();
    ImagemComprovante1aVia.clear();
    ImagemComprovante2aVia.clear();
    bool temParcelas = false;
    QDate dataComprovante;
    QTime horaComprovante;
    for (int i = 0; i < FConteudo.Count(); ++i) {
        TFisTEFLinha& l = FConteudo.GetLinha(i);
        const TFisInformacao& info = l.Informacao();
        const QString v = info.AsString();
        const int seq = l.Sequencia();
        switch (l.Identificacao()) {
        case 0:
            Header = v;
            break;
        case 1:
            ID = info.AsInteger();
            break;
        case 2:
            DocumentoVinculado = v;
            break;
        case 3:
            ValorTotal = ValorTEF(info, ChaveTEF(3, seq));
            break;
        case 4:
            Moeda = info.AsInteger();
            break;
        case 5:
            CMC7 = v;
            break;
        case 6:
            TipoPessoa = v.isEmpty() ? QLatin1Char(' ') : v[0];
            break;
        case 7:
            DocumentoPessoa = v;
            break;
        case 8:
            DataCheque = info.AsDate();
            break;
        case 9:
            StatusTransacao = v;
            break;
        case 10:
            // The sequence selects the field. Several of these are also set by other keys, for
            // example BIN by 136 and 715-018; the line that comes later in the content wins.
            if (seq == 0)
                Rede = v;
            else if (seq == 1)
                NFCeSAT.CNPJCredenciadora = v;
            else if (seq == 2)
                NFCeSAT.Bandeira = v;
            else if (seq == 3)
                CodigoBandeiraPadrao = v;
            else if (seq == 4)
                BIN = v;
            else if (seq == 5)
                NFCeSAT.UltimosQuatroDigitos = v;
            break;
        case 11:
            TipoTransacao = info.AsInteger();
            break;
        case 12:
            NSU = v;
            break;
        case 13:
            CodigoAutorizacaoTransacao = v;
            break;
        case 14:
            NumeroLoteTransacao = info.AsInt64();
            break;
        case 15:
            DataHoraTransacaoHost = info.AsTimeStampSEC();
            break;
        case 16:
            DataHoraTransacaoLocal = info.AsTimeStampSEC();
            break;
        case 17:
            SetTipoParcelamento(info.AsInteger());
            break;
        case 18:
            QtdParcelas = QuantidadeTEF(info, ChaveTEF(18, seq), MaxParcelasTEF);
            break;
        case 19:
            // Only notes that instalments exist. They are read after the loop, when QtdParcelas is
            // known whatever the order of the lines.
            temParcelas = true;
            break;
        case 22:
            dataComprovante = info.AsDate();
            break;
        case 23:
            horaComprovante = info.AsTime();
            break;
        case 24:
            DataPreDatado = info.AsDate();
            break;
        case 25:
            NSUTransacaoCancelada = v;
            break;
        case 26:
            DataHoraTransacaoCancelada = info.AsTimeStampSEC();
            break;
        case 27:
            Finalizacao = v;
            break;
        case 28:
            QtdLinhasComprovante = QuantidadeTEF(info, ChaveTEF(28, seq), MaxLinhasComprovanteTEF);
            break;
        case 30:
            TextoEspecialOperador = v;
            break;
        case 31:
            TextoEspecialCliente = v;
            break;
        case 32:
            Autenticacao = v;
            break;
        case 33:
            Banco = v;
            break;
        case 34:
            Agencia = v;
            break;
        case 35:
            AgenciaDC = v;
            break;
        case 36:
            Conta = v;
            break;
        case 37:
            ContaDC = v;
            break;
        case 38:
            Cheque = v;
            break;
        case 39:
            ChequeDC = v;
            break;
        case 40:
            NomeAdministradora = v;
            break;
        case 131:
            Instituicao = v;
            break;
        case 132:
            CodigoBandeiraPadrao = v;
            break;
        case 136:
            BIN = v;
            break;
        case 300:
            if (seq == 1)
                NFCeSAT.DataExpiracao = v;
            else if (seq == 2)
                NFCeSAT.DonoCartao = v;
            break;
        case 565:
            // Characters 3 and 4 give the length of the document that follows: in "0103ABC" the
            // length is 03 and the result "ABC". If they are not a number, two characters are
            // taken.
            if (seq == 10) {
                bool ok = false;
                int n = v.mid(2, 2).toInt(&ok);
                DocumentoPessoa = v.mid(4, ok ? n : 2);
            }
            break;
        case 600:
            NFCeSAT.CNPJCredenciadora = v;
            break;
        case 601:
            NFCeSAT.Bandeira = v;
            break;
        case 602:
            NFCeSAT.Autorizacao = v;
            break;
        case 603:
            NFCeSAT.CodCredenciadora = v;
            break;
        case 715:
            if (seq == 17)
                NFCeSAT.DonoCartao = v;
            else if (seq == 18) {
                // Fixed positions in the trimmed text: "123456*7890" gives BIN "123456" from the
                // first six and "7890" from position 7, skipping the character between them.
                const QString t = v.trimmed();
                NFCeSAT.UltimosQuatroDigitos = t.mid(7, 4);
                BIN = t.left(6);
            }
            break;
        case 999:
            Trailer = v;
            break;
        // Read after the loop together with their counts, 20 and 21 per instalment and 29 as
        // receipt lines; listing them here keeps them out of the default branch.
        case 20:
        case 21:
        case 29:
            break;
        default:
            ProcessarTipoInterno(l);
        }
    }
    // Date and time come in separate lines and are joined here. A missing time becomes midnight;
    // without a valid date the field stays unset.
    if (dataComprovante.isValid())
        DataHoraTransacaoComprovante =
            QDateTime(dataComprovante, horaComprovante.isValid() ? horaComprovante : QTime(0, 0));
    if (QtdLinhasComprovante > 0) {
        for (int i = 1; i <= QtdLinhasComprovante; ++i)
            ImagemComprovante1aVia << SemAspas(FConteudo.LeInformacao(29, i).AsString());
        // A key holds three digits of sequence: the second copy ends at 029-999.
        for (int i = QtdLinhasComprovante + 1; i <= 999 && FConteudo.AchaLinha(29, i) >= 0; ++i)
            ImagemComprovante2aVia << SemAspas(FConteudo.LeInformacao(29, i).AsString().trimmed());
        // Without lines of its own, the second copy repeats the first.
        if (ImagemComprovante2aVia.isEmpty())
            ImagemComprovante2aVia = ImagemComprovante1aVia;
    }
    Confirmar = QtdLinhasComprovante > 0;
    // Narrower than TransacaoAprovada: only the exact text "0" counts here, not "00" or "P1".
    Sucesso = StatusTransacao == QStringLiteral("0");
    // Rebuilt on each decode. QuantidadeTEF has already bounded QtdParcelas, which keeps this loop
    // short even for a bad file; an instalment amount beyond the limit still refuses the whole
    // answer.
    Parcelas.Clear();
    if (temParcelas)
        for (int p = 1; p <= QtdParcelas; ++p) {
            auto parcela = std::make_unique<TFisTEFRespParcela>();
            parcela->Vencimento = FConteudo.LeInformacao(19, p).AsDate();
            parcela->Valor = ValorTEF(FConteudo.LeInformacao(20, p), ChaveTEF(20, p));
            parcela->NSUParcela = FConteudo.LeInformacao(21, p).AsString();
            Parcelas.Add(std::move(parcela));
        }
    using Op = TFisTEFRespTipoOperacao;
    // The type number decides card and payment form separately: 10 is credit paid at once, 22
    // debit in instalments. Type 40 is debit in instalments and sets parcADM, overriding what
    // field 17 said.
    const int t = TipoTransacao;
    Debito = (t >= 20 && t <= 25) || t == 40;
    Credito = t >= 10 && t <= 12;
    if (t == 10 || t == 20 || t == 23)
        TipoOperacao = Op::opAvista;
    else if (t == 11 || t == 12 || t == 22)
        TipoOperacao = Op::opParcelado;
    else if (t == 21 || t == 24 || t == 25) {
        TipoOperacao = Op::opPreDatado;
        // Read again from sequence 0, since the loop kept the last line of field 24 whatever its
        // sequence.
        DataPreDatado = FConteudo.LeInformacao(24, 0).AsDate();
    } else if (t == 40) {
        TipoOperacao = Op::opParcelado;
        ParceladoPor = TFisTEFRespParceladoPor::parcADM;
    } else
        TipoOperacao = Op::opOutras;
}

// Cash handed out is not payment: 50.00 with a Saque of 20.00 counts as 30.00. Rounding happens
// once, on the sum.
Currency TFisTEFRespostasPendentes::TotalPago() const {
    Currency s;
    for (const auto& r : FItens)
        s += r->ValorTotal - r->Saque;
    return CentavosMeioPar(s);
}

// Flips the sign of the sum: discounts of -2.00 and -3.00 are reported as 5.00.
Currency TFisTEFRespostasPendentes::TotalDesconto() const {
    Currency s;
    for (const auto& r : FItens)
        s += r->Desconto;
    return CentavosMeioPar(-s);
}

// Counts only answers whose OrdemPagamento is still 0. Desconto is added with its sign: with
// 100.00 due, a value of 60.00, Saque 10.00 and Desconto -5.00 cover 45.00 and leave 55.00.
Currency TFisTEFDRespostasPendentes::SaldoRestante() const {
    Currency s;
    for (const auto& r : FItens)
        if (r->OrdemPagamento() == 0)
            s += r->ValorTotal - r->Saque + r->Desconto;
    return CentavosMeioPar(FSaldoAPagar - CentavosMeioPar(s));
}

// The "=" belongs to the prefix, so looking up 7 finds "7=y" and not "70=x". The first match wins,
// and a missing entry gives an empty string.
QString TFisTEFParametros::ValueInfo(quint16 Info) const {
    const QString prefixo = QString::number(Info) + QLatin1Char('=');
    for (const QString& l : *this)
        if (l.startsWith(prefixo))
            return l.mid(prefixo.size());
    return {};
}

// Replaces the first entry with this number or appends a new one. An empty value removes the
// entry, or adds nothing if there is none.
void TFisTEFParametros::SetValueInfo(quint16 Info, const QString& valor) {
    const QString prefixo = QString::number(Info) + QLatin1Char('=');
    for (int i = 0; i < size(); ++i)
        if (at(i).startsWith(prefixo)) {
            if (valor.isEmpty())
                removeAt(i);
            else
                (*this)[i] = prefixo + valor;
            // Leaving at once matters after removeAt, which shifts the following entries down.
            return;
        }
    if (!valor.isEmpty())
        append(prefixo + valor);
}

} // namespace velk
