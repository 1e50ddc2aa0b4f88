#pragma once
// Windows INI files with the semantics of GetPrivateProfileString and
// WritePrivateProfileString, as Delphi's TIniFile uses them: sections and keys
// found without regard to case, values trimmed, a missing key gives the default,
// ";" starts a comment line. Writing one key rewrites only that line; every
// other byte of the file (comments, blank lines, CR LF) stays as it was.
#include <QString>
#include <QStringList>

namespace velk {

class TIniFile {
public:
    explicit TIniFile(const QString& arquivo);

    const QString& FileName() const { return m_arquivo; }

    QString ReadString(const QString& secao, const QString& chave, const QString& padrao) const;
    int ReadInteger(const QString& secao, const QString& chave, int padrao) const;
    bool ReadBool(const QString& secao, const QString& chave, bool padrao) const;
    bool SectionExists(const QString& secao) const;
    bool ValueExists(const QString& secao, const QString& chave) const;
    QStringList ReadSection(const QString& secao) const;

    // Writes fail when the file cannot be written, or when a section, key or
    // value holds a line break (the file is then left as it was); the error
    // text says why.
    [[nodiscard]] bool WriteString(const QString& secao, const QString& chave, const QString& valor,
                                   QString* erro = nullptr);
    [[nodiscard]] bool WriteInteger(const QString& secao, const QString& chave, int valor,
                                    QString* erro = nullptr);
    [[nodiscard]] bool WriteBool(const QString& secao, const QString& chave, bool valor,
                                 QString* erro = nullptr);
    [[nodiscard]] bool DeleteKey(const QString& secao, const QString& chave,
                                 QString* erro = nullptr);

private:
    QString m_arquivo;
};

} // namespace velk
