#pragma once
// The TEF key-value format: sorted lines "key = value", the key being a field
// number and a three-digit sequence (003-000). Requests, responses and backup
// copies of approved responses are all files of this kind.
#include "UFisInformacao.h"

#include <QString>
#include <QStringList>

namespace velk {

// "003-000", "899-103", "1234-005".
QString ChaveTEF(int Identificacao, int Sequencia);

// No file of this format comes near this size; a larger one is refused
// before it is read.
inline constexpr qint64 TamanhoMaximoArquivoTEF = 1024 * 1024;

class TFisTEFLinha {
public:
    virtual ~TFisTEFLinha() = default;

    virtual QString Linha() const;
    virtual void SetLinha(const QString& texto);

    int Identificacao() const { return FIdentificacao; }
    int Sequencia() const { return FSequencia; }
    QString Chave() const;
    TFisInformacao& Informacao() { return FInformacao; }
    const TFisInformacao& Informacao() const { return FInformacao; }

private:
    QString FTexto;
    bool FTemTexto = false;
    qint32 FIdentificacao = 0;
    qint16 FSequencia = 0;
    TFisInformacao FInformacao;
};

class TFisTEFArquivo {
public:
    virtual ~TFisTEFArquivo() = default;

    void Clear() { FLinhas.clear(); }
    int Count() const { return FLinhas.size(); }
    const QStringList& Conteudo() const { return FLinhas; }
    // Replaces every line (kept in key order).
    void SetConteudo(const QStringList& linhas);

    // Saves every line followed by CR LF in the ANSI code page, replacing the
    // file (the folder must exist). With DoFlushToDisk the data are on the disk
    // before this returns, and a crash leaves the old file or the new one.
    void GravarArquivo(const QString& NomeArquivo, bool DoFlushToDisk = false) const;
    // Raises EFisTEFArquivo when the file is missing and EFisTEFArquivoRecusado
    // when it is larger than TamanhoMaximoArquivoTEF.
    void LeArquivo(const QString& NomeArquivo);
    // The lines of a file's bytes (CR LF or LF, ANSI code page).
    void LeDados(const QByteArray& dados);

    virtual void GravaInformacao(const QString& Chave, const QString& texto);
    virtual void GravaInformacao(const QString& Chave, const TFisInformacao& informacao);
    virtual void GravaInformacao(int Identificacao, int Sequencia, const QString& texto);
    virtual void GravaInformacao(int Identificacao, int Sequencia,
                                 const TFisInformacao& informacao);
    virtual TFisInformacao& LeInformacao(int Identificacao, int Sequencia = 0);
    virtual TFisInformacao& LeInformacao(const QString& Chave);
    virtual TFisTEFLinha& LeLinha(int Identificacao, int Sequencia = 0);
    virtual TFisTEFLinha& LeLinha(const QString& Chave);

    int AchaLinha(const QString& Chave) const;
    int AchaLinha(int Identificacao, int Sequencia) const {
        return AchaLinha(ChaveTEF(Identificacao, Sequencia));
    }
    // The shared line object filled from line Index; valid until the next read.
    TFisTEFLinha& GetLinha(int Index);

private:
    void Insere(const QString& linha);

    QStringList FLinhas;
    TFisTEFLinha FLinha;
};

} // namespace velk
