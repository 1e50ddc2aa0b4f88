/*
 * Rows are lists of variants in the order of the field list, and a single cursor says which row
 * SetCampo writes and Campo reads. Append opens a closed table, adds a row of nulls and moves the
 * cursor to it, so a fill is Append followed by its SetCampo calls. Reading an unknown field or a
 * row out of range yields a null, while writing to one throws.
 */
#include "UFisTabelaMemoria.h"

#include "UFisException.h"

#include <QDateTime>

namespace velk {

namespace {

QVariant Converte(const QVariant& valor, TTipoCampo tipo) {
    if (!valor.isValid() || valor.isNull())
        return {};
    switch (tipo) {
    case TTipoCampo::Texto:
        return valor.toString();
    case TTipoCampo::Float:
        return valor.toDouble();
    case TTipoCampo::Inteiro:
        return valor.toInt();
    case TTipoCampo::DataHora:
        return valor.toDateTime();
    case TTipoCampo::Booleano:
        return valor.toBool();
    case TTipoCampo::Blob:
    case TTipoCampo::Imagem:
        return valor.typeId() == QMetaType::QString ? valor.toString().toUtf8()
                                                    : valor.toByteArray();
    }
    return valor;
}

} // namespace

void TFisTabelaMemoria::DefineCampos(const QList<TDefCampo>& campos) {
    // Rows hold values by position, so those laid out for the old fields must go before the list
    // changes.
    Close();
    FCampos = campos;
}

int TFisTabelaMemoria::IndiceCampo(const QString& nome) const {
    for (int i = 0; i < FCampos.size(); ++i)
        if (FCampos[i].Nome.compare(nome, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TFisTabelaMemoria::IndiceObrigatorio(const QString& nome) const {
    const int i = IndiceCampo(nome);
    if (i < 0)
        throw EFisException(
            QStringLiteral("Campo \"%1\" não encontrado na tabela %2.").arg(nome, FNome));
    return i;
}

void TFisTabelaMemoria::Close() {
    FLinhas.clear();
    FAtual = 0;
    FAtiva = false;
}

void TFisTabelaMemoria::Open() {
    FLinhas.clear();
    FAtual = 0;
    FAtiva = true;
}

void TFisTabelaMemoria::Append() {
    if (!FAtiva)
        Open();
    FLinhas.append(QList<QVariant>(FCampos.size()));
    FAtual = int(FLinhas.size()) - 1;
}

void TFisTabelaMemoria::SetCampo(const QString& nome, const QVariant& valor) {
    const int i = IndiceObrigatorio(nome);
    // Also true for an empty table, which keeps FAtual from indexing a row that does not exist.
    if (Eof())
        throw EFisException(QStringLiteral("Tabela %1 sem linha corrente.").arg(FNome));
    FLinhas[FAtual][i] = Converte(valor, FCampos[i].Tipo);
}

QVariant TFisTabelaMemoria::Campo(const QString& nome) const {
    return Valor(FAtual, nome);
}

QVariant TFisTabelaMemoria::Valor(int linha, const QString& nome) const {
    const int i = IndiceCampo(nome);
    if (i < 0 || linha < 0 || linha >= FLinhas.size())
        return {};
    return FLinhas[linha][i];
}

} // namespace velk
