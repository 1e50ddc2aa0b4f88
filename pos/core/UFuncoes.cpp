/*
 * Independent helpers for the till: padding text, checking CPF and CNPJ digits, drawing the next
 * code from a table, splitting stamps into date and time, and filtering keys in grids. They share
 * no state and need no order of calls. Bad widths and failed queries throw, while the document
 * checks answer true or false.
 */
#include "UFuncoes.h"

#include "Func.h"
#include "URelogio.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTreeView>
#include <stdexcept>

namespace {

int inteiroDe(const QString& texto) {
    bool ok = false;
    const int n = texto.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            (u'\'' + texto + QStringLiteral("' não é um número inteiro válido")).toStdString());
    return n;
}

struct TabelaCampo {
    const char* tabela;
    const char* campo;
};

// Table and column names cannot be bound as query parameters, so they come from this fixed list
// and not from a caller's text. A new enum value needs its own case, or the throw below is
// reached.
TabelaCampo tabelaCampo(TCampoCodigo campo) {
    switch (campo) {
    case TCampoCodigo::VENDAS_NFCE_NUM:
        return {"VENDAS", "NFCE_NUM"};
    }
    throw std::logic_error("TCampoCodigo desconhecido");
}

// Guards the sums of the document checks: the length makes their indexing valid, and no negative
// digit value enters them.
bool digitos(const QString& s, qsizetype tamanho) {
    if (s.size() != tamanho)
        return false;
    for (QChar c : s)
        if (ValorDigito(c) < 0)
            return false;
    return true;
}

// A sum of 102 leaves 3 and gives 8. Remainders 0 and 1 give 0, since 11 less the remainder would
// not fit in one digit.
int digitoModulo11(int soma) {
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

const QHeaderView* cabecalhoColunas(const QAbstractItemView* grade) {
    if (const auto* tabela = qobject_cast<const QTableView*>(grade))
        return tabela->horizontalHeader();
    if (const auto* arvore = qobject_cast<const QTreeView*>(grade))
        return arvore->header();
    return nullptr;
}

} // namespace

// The width arrives as text and throws when it is not an integer. The text itself is never cut,
// even when longer than the width.
QString CompletaEsquerda(const QString& texto, const QString& tamanho, const QString& preenche) {
    return RepeteTexto(preenche, inteiroDe(tamanho) - int(texto.size())) + texto;
}

QString CompletaDireita(const QString& texto, const QString& tamanho, const QString& preenche) {
    return texto + RepeteTexto(preenche, inteiroDe(tamanho) - int(texto.size()));
}

QString Centraliza(const QString& texto, const QString& largura, const QString& preenche) {
    const QString lado = RepeteTexto(preenche, (inteiroDe(largura) - int(texto.size())) / 2);
    return lado + texto + lado;
}

// Takes the 11 bare digits; unlike ValidaCNPJ it strips no punctuation, so a formatted number is
// refused. The weights run from 10 down to 2, then from 11 down to 2 with the first check digit
// included.
bool ValidaCPF(const QString& texto) {
    if (!digitos(texto, 11))
        return false;
    int soma = 0;
    for (int i = 0; i < 9; ++i)
        soma += ValorDigito(texto[i]) * (10 - i);
    const int dv1 = digitoModulo11(soma);
    soma = 0;
    for (int i = 0; i < 10; ++i)
        soma += (i < 9 ? ValorDigito(texto[i]) : dv1) * (11 - i);
    const int dv2 = digitoModulo11(soma);
    return ValorDigito(texto[9]) == dv1 && ValorDigito(texto[10]) == dv2;
}

bool ValidaCNPJ(const QString& texto) {
    // An empty field or an untouched input mask counts as valid, so a caller that requires the
    // number must test for it separately.
    if (texto.isEmpty() || texto == QStringLiteral("  .   .   /    -  "))
        return true;
    QString s = texto;
    s.remove(u'.').remove(u'/').remove(u'-');
    if (!digitos(s, 14))
        return false;
    static constexpr int pesos1[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int pesos2[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int soma = 0;
    for (int i = 0; i < 12; ++i)
        soma += ValorDigito(s[i]) * pesos1[i];
    const int dv1 = digitoModulo11(soma);
    soma = 0;
    for (int i = 0; i < 13; ++i)
        soma += (i < 12 ? ValorDigito(s[i]) : dv1) * pesos2[i];
    const int dv2 = digitoModulo11(soma);
    return ValorDigito(s[12]) == dv1 && ValorDigito(s[13]) == dv2;
}

// Reads the highest value and adds one (41 gives 42) but reserves nothing: until a row with that
// number is stored, another call returns the same.
int ProximoCodigo(TCampoCodigo campo, const QSqlDatabase& banco) {
    const TabelaCampo tc = tabelaCampo(campo);
    QSqlQuery consulta(banco);
    consulta.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT MAX(%1) as prxcod  from %2")
                            .arg(QLatin1StringView(tc.campo), QLatin1StringView(tc.tabela));
    if (!consulta.exec(sql) || !consulta.next())
        throw std::runtime_error(
            QStringLiteral("ProximoCodigo: %1").arg(consulta.lastError().text()).toStdString());
    return consulta.value(0).toInt() + 1; // NULL of an empty table reads as 0
}

// Month 2 of 2024 gives the 29th; a month outside 1 to 12 gives an invalid date.
QDate UltimoDiaMes(int mes, int ano) {
    const QDate primeiro(ano, mes, 1);
    return primeiro.isValid() ? QDate(ano, mes, primeiro.daysInMonth()) : QDate();
}

// The inserted text is not scanned again, so it may contain the replaced character, as when
// doubling a quote. An empty replacement deletes the character.
QString SubstituiCaractere(QChar caractere, const QString& troca, const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto) {
        if (c == caractere)
            r += troca;
        else
            r += c;
    }
    return r;
}

// A stamp of 12 characters holds day, month, year, hour, minute and second in pairs:
// "150324103000" gives 15/03/24 here and 10:30:00 in HoraDoCarimbo. Any other length falls back to
// the current date or time.
QString DataDoCarimbo(const QString& carimbo) {
    const QString s = carimbo.trimmed();
    if (s.size() == 12)
        return s.mid(0, 2) + u'/' + s.mid(2, 2) + u'/' + s.mid(4, 2);
    return velk::Hoje().toString(QStringLiteral("dd/MM/yyyy"));
}

QString HoraDoCarimbo(const QString& carimbo) {
    if (carimbo.size() == 12)
        return carimbo.mid(6, 2) + u':' + carimbo.mid(8, 2) + u':' + carimbo.mid(10, 2);
    return velk::Agora().toString(QStringLiteral("hh:mm:ss"));
}

int UltimaColunaVisivel(const QAbstractItemView* grade) {
    if (!grade || !grade->model())
        return -1;
    const QHeaderView* cab = cabecalhoColunas(grade);
    if (!cab)
        return grade->model()->columnCount(grade->rootIndex()) - 1;
    // Walks from the right in display order, since the user may have moved columns, but returns
    // the logical index, which is what model indexes use.
    for (int visual = cab->count() - 1; visual >= 0; --visual) {
        const int logico = cab->logicalIndex(visual);
        if (logico >= 0 && !cab->isSectionHidden(logico))
            return logico;
    }
    return -1;
}

// Returns 0 for a key the grid must not receive, otherwise the key itself. The grid's root index
// is passed to `dados`, so that has to be the grid's own model.
int FiltraTeclaGrid(const QAbstractItemView* grade, const QAbstractItemModel* dados, int tecla) {
    if (!grade || !dados || grade->editTriggers() == QAbstractItemView::NoEditTriggers)
        return tecla;
    if (tecla == Qt::Key_Insert)
        return 0;
    const QModelIndex atual = grade->currentIndex();
    // In an empty grid both sides are -1, so it counts as being on the last row and Down is held
    // back.
    const bool ultimaLinha = atual.row() >= dados->rowCount(grade->rootIndex()) - 1;
    if (tecla == Qt::Key_Down && ultimaLinha)
        return 0;
    if (tecla == Qt::Key_Tab && ultimaLinha && atual.column() == UltimaColunaVisivel(grade))
        return 0;
    return tecla;
}
