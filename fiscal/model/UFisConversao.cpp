#include "UFisConversao.h"

namespace velk {

QString CodigoDaTabela(std::span<const QStringView> tabela, int ordinal) {
    if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= tabela.size())
        return QString();
    return tabela[static_cast<std::size_t>(ordinal)].toString();
}

bool ProcuraNaTabela(std::span<const QStringView> tabela, const QString& codigo, int& ordinal) {
    for (std::size_t i = 0; i < tabela.size(); ++i) {
        if (tabela[i] == codigo) {
            ordinal = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

QString MensagemValorInvalido(QStringView tipo, const QString& codigo) {
    return QStringLiteral("Valor string inválido para %1: %2").arg(tipo, codigo);
}

QString EnumeradoParaCodigo(int valor, std::span<const TParCodigo> pares) {
    const TParCodigo* achado = nullptr;
    // No early exit: a value listed twice writes the code of its last pair.
    for (const TParCodigo& par : pares) {
        if (par.valor == valor)
            achado = &par;
    }
    if (!achado)
        return {};
    if (achado->codigo.isEmpty())
        return achado->codigo.toString();
    // The tables are constants of the program: the code is handed out
    // without a copy.
    return QString::fromRawData(achado->codigo.constData(), achado->codigo.size());
}

int CodigoParaEnumerado(bool& ok, const QString& codigo, std::span<const TParCodigo> pares) {
    int valor = -1;
    for (const TParCodigo& par : pares) {
        if (QString::compare(par.codigo, codigo, Qt::CaseInsensitive) == 0)
            valor = par.valor;
    }
    ok = valor != -1;
    if (!ok && !pares.empty())
        valor = pares.front().valor;
    return valor;
}

} // namespace velk
