/*
 * Interprets what is entered on a sale line, does the item arithmetic and lays out the item as
 * receipt text. InterpretaEntrada strips the P and Q marks and a leading line total, leaving text
 * of the kind SeparaQuantidadeCodigo splits into quantity and code, while LeEtiquetaBalanca reads
 * scale labels. QuantidadeDoTotal works TotalQuantidadePreco backwards, from a total to a
 * quantity. The functions keep no state between calls; input that cannot be read comes back as an
 * empty optional or, from InterpretaEntrada, as a result returned before Aceita is set.
 */
#include "UEntradaVenda.h"

#include "UECF.h"
#include "URateioDesconto.h"

namespace velk {

namespace {

bool CaractereAceito(QChar c) {
    // Neither the dot nor the minus sign is in the set, so a typed text holding one is refused
    // whole by InterpretaEntrada.
    static const QString aceitos = QStringLiteral(" *,/0123456789PQpq");
    return aceitos.contains(c);
}

QString SemLetrasPQ(QString texto) {
    for (const QChar c : {u'P', u'Q', u'p', u'q'})
        texto.remove(c);
    return texto;
}

QString PadDireita(const QString& texto, int n) {
    // Text that is already wide enough is returned uncut, so a long value pushes the following
    // columns to the right.
    return texto.size() >= n ? texto : texto + QString(n - texto.size(), u' ');
}

QString PadEsquerda(const QString& texto, int n) {
    return texto.size() >= n ? texto : QString(n - texto.size(), u' ') + texto;
}

} // namespace

std::optional<Currency> ValorDigitado(const QString& texto) {
    const QString t = texto.trimmed();
    // Blank text gives no value instead of zero, which lets callers refuse a missing number.
    if (t.isEmpty())
        return std::nullopt;
    return Currency::DeTextoBr(t);
}

TEntradaLinha InterpretaEntrada(const QString& texto, bool pqSempre) {
    TEntradaLinha r;
    QString e = texto.trimmed();
    for (const QChar c : e)
        if (!CaractereAceito(c))
            return r;
    const QChar c1 = e.isEmpty() ? QChar() : e.at(0).toUpper();
    const QChar c2 = e.size() > 1 ? e.at(1).toUpper() : QChar();
    const QChar c3 = e.size() > 2 ? e.at(2) : QChar();
    // The asterisk after the marks is dropped, or SeparaQuantidadeCodigo would look for a quantity
    // in front of it and find none. "PQ*789" becomes "PQ789", sets both flags and ends as "789".
    if ((c1 == u'P' || c1 == u'Q') && (c2 == u'*' || c3 == u'*'))
        e.remove(u'*');
    r.InformarPreco = c1 == u'P';
    r.InformarQuantidade = c1 == u'Q' || c2 == u'Q';
    if (r.InformarPreco || r.InformarQuantidade)
        e = SemLetrasPQ(e);
    // Done after the letters are stripped, so this option alone does not remove a P or Q from the
    // text.
    if (pqSempre)
        r.InformarPreco = r.InformarQuantidade = true;
    // The value before the last "/" is the line total the customer pays.
    const QString t = e.trimmed();
    QString resto;
    bool temBarra = false;
    for (int i = 0; i < t.size(); ++i) {
        if (t.at(i) != u'/')
            continue;
        temBarra = true;
        // "10,00/789" gives a total of 10,00 and leaves "789" as the text. With nothing before the
        // slash there is no value, and the entry is refused.
        const auto v = ValorDigitado(t.left(i));
        if (!v)
            return r;
        r.ValorTotalInformado = *v;
        resto = t.mid(i + 1);
    }
    // With a zero total, or nothing after the slash, the text stays as typed, slash included.
    if (temBarra && !resto.trimmed().isEmpty() && r.ValorTotalInformado > Currency())
        e = resto;
    r.Texto = e;
    r.Aceita = true;
    return r;
}

std::optional<TCodigoQuantidade> SeparaQuantidadeCodigo(const QString& texto,
                                                        Currency quantidadeAtual) {
    // Without a separator the current quantity and the whole text stand as the answer. "3*789"
    // gives quantity 3 and code "789"; a "-" moves only the start of the code.
    TCodigoQuantidade r{quantidadeAtual, texto};
    for (int i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c == u'*') {
            const auto q = ValorDigitado(texto.left(i));
            if (!q)
                return std::nullopt;
            r.Quantidade = *q;
        }
        if (c == u'*' || c == u'-')
            r.Codigo = texto.mid(i + 1, 20);
    }
    return r;
}

QString ZerosEsquerda(const QString& codigo, int tamanho) {
    return codigo.size() >= tamanho ? codigo : QString(tamanho - codigo.size(), u'0') + codigo;
}

std::optional<TEtiquetaBalanca> LeEtiquetaBalanca(const QString& etiqueta, int tamanhoCodigo,
                                                  int precoPeso, int zeros) {
    const QString e = etiqueta.trimmed();
    // The code may take at most six digits after the leading 2, because the value starts at
    // position 7.
    if (e.size() != 13 || !e.startsWith(u'2') || tamanhoCodigo < 1 || tamanhoCodigo > 6)
        return std::nullopt;
    bool ok = false;
    const qint64 codigo = e.mid(1, tamanhoCodigo).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // In "2001230012345" with a five-digit code, the code is 123 and the value is read as "012,34"
    // when precoPeso is 0, otherwise as "01,234".
    const QString valor =
        precoPeso == 0 ? e.mid(7, 3) + u',' + e.mid(10, 2) : e.mid(7, 2) + u',' + e.mid(9, 3);
    const auto v = ValorDigitado(valor);
    if (!v)
        return std::nullopt;
    TEtiquetaBalanca r;
    // Going through a number drops the label's leading zeros; zeros then sets the minimum width,
    // so 123 with 6 becomes "000123".
    r.Codigo = QString::number(codigo);
    if (zeros > 0)
        r.Codigo = ZerosEsquerda(r.Codigo, zeros);
    r.Valor = *v;
    return r;
}

Currency TotalQuantidadePreco(Currency quantidade, Currency preco, bool truncar) {
    return CentavosDoProduto(quantidade, preco, truncar);
}

Currency QuantidadeDoTotal(Currency total, Currency preco, bool truncar) {
    // Also keeps the division away from a zero price and makes sure the upward walk below can end.
    if (preco <= Currency() || total <= Currency())
        return {};
    const Currency passo = Currency::DeEscalado(1);
    const auto linha = [&](Currency q) { return TotalQuantidadePreco(q, preco, truncar); };
    // Value / price when it gives the value; otherwise, the line total never
    // falling as the quantity grows, walk from there to the smallest quantity
    // that reaches it.
    Currency q = total.Divide(preco, Arredondamento::MeioAcima);
    // A quotient that rounds to zero still has to start from a positive quantity.
    if (q < passo)
        q = passo;
    if (linha(q) == total)
        return q;
    while (linha(q) < total)
        q += passo;
    // When no quantity gives the exact total, the result is the first one whose line total passes
    // it, never one that falls short.
    while (q > passo && linha(q - passo) >= total)
        q -= passo;
    return q;
}

Currency DescontoItemVenda(Currency quantidade, Currency preco, Currency desconto,
                           const QString& tipo) {
    if (desconto.EhZero())
        return {};
    return DescontoDoItem(quantidade, preco, desconto, tipo);
}

bool DescontoMaiorQueTotal(Currency quantidade, Currency preco, Currency desconto) {
    // The product of two scaled values carries the scale twice, so the discount is multiplied by
    // it once more to match. The 128-bit product avoids overflow, and nothing is rounded: for 2 x
    // 5,00 a discount of 10,00 is not greater, 10,01 is.
    const __int128 produto = static_cast<__int128>(quantidade.Escalado()) * preco.Escalado();
    return produto < static_cast<__int128>(desconto.Escalado()) * Currency::Escala;
}

QString FormataValor(Currency valor, int casas) {
    return valor.ParaTextoBr(casas, true, Arredondamento::MeioAcima);
}

QStringList CabecalhoItens() {
    return {QStringLiteral("                C U P O M  F I S C A L"), QString(),
            QStringLiteral("ITEM CÓDIGO            DESCRIÇÃO"),
            QStringLiteral("QTD.   UND.    VL.UNIT(R$)        ST      VL.ITEM  (R$)"),
            QStringLiteral("--------------------------------------------------------")};
}

QStringList LinhasItem(const TLinhaItem& item) {
    bool numero = false;
    qint64 codigo = item.Codigo.trimmed().toLongLong(&numero);
    // A code that is not a number cannot fill the 13-digit zero-padded column, so CodProduto is
    // printed instead.
    if (!numero)
        codigo = item.CodProduto;
    const QString descricao =
        (item.Promocao ? QStringLiteral("Pp ") : QString()) + item.Descricao.left(80);
    QStringList linhas;
    linhas << PadDireita(QString::number(item.Ordem), 4) +
                  PadDireita(QStringLiteral("%1").arg(codigo, 13, 10, QChar(u'0')), 14) + u' ' +
                  PadDireita(descricao, 27);
    // The amount shown is net: a total of 10,00 with a discount of 2,00 prints 8,00, and with
    // -1,00 prints 11,00.
    linhas << QStringLiteral("    ") + PadEsquerda(FormataValor(item.Quantidade, 3), 7) +
                  PadEsquerda(item.Unidade, 3) + QStringLiteral(" X ") +
                  PadEsquerda(FormataValor(item.Preco, 2), 8) + QString(12, u' ') +
                  PadEsquerda(FormataValor(item.Total - item.Desconto, 2), 9);
    if (!item.Desconto.EhZero()) {
        // A negative discount is a surcharge; its sign is turned so the line shows a positive
        // amount under its own label.
        const bool acrescimo = item.Desconto < Currency();
        linhas << PadDireita(acrescimo ? QStringLiteral("Acréscimo Item")
                                       : QStringLiteral("Desconto Item"),
                             30) +
                      PadEsquerda(FormataValor(acrescimo ? -item.Desconto : item.Desconto, 2), 22);
    }
    return linhas;
}

} // namespace velk
