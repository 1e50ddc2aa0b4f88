#!/usr/bin/python3
"""A real SMTP server on 127.0.0.1 for the mail tests.

Modes: "starttls" (plain connection that offers STARTTLS and accepts a login
only after it), "smtps" (TLS from the first byte) and "semtls" (no TLS at all,
login accepted in clear: a client that sends its login here is at fault).
A login is required to send in every mode. Each message received is written
as <n>.eml into the output folder, with <n>.json: its headers and leaf
parts as Python's own mail parser reads them (an independent reader of what
the client wrote); every login attempt (with whether the
connection was under TLS) and every message is appended to eventos.log there. The chosen port is printed on
the first line of the standard output once the server listens.
"""
import argparse
import asyncio
import base64
import email
import email.header
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Gravador:
    def __init__(self, pasta):
        self.pasta = pasta
        self.n = 0

    def evento(self, texto):
        with open(os.path.join(self.pasta, "eventos.log"), "a", encoding="utf-8") as f:
            f.write(texto + "\n")

    async def handle_DATA(self, server, session, envelope):
        self.n += 1
        nome = os.path.join(self.pasta, "%d.eml" % self.n)
        with open(nome + ".parcial", "wb") as f:
            f.write(envelope.original_content)
        os.replace(nome + ".parcial", nome)
        with open(os.path.join(self.pasta, "%d.json" % self.n), "w", encoding="utf-8") as f:
            json.dump(descreve(envelope), f)
        self.evento("MENSAGEM %d de %s para %s" % (self.n, envelope.mail_from,
                                                   ",".join(envelope.rcpt_tos)))
        return "250 OK"


def decodifica(valor):
    return str(email.header.make_header(email.header.decode_header(valor)))


def descreve(envelope):
    msg = email.message_from_bytes(envelope.original_content, policy=email.policy.compat32)
    cabecalhos = {}
    for nome in ("From", "To", "Cc", "Reply-To", "Subject", "Date", "Message-ID", "MIME-Version"):
        if msg[nome] is not None:
            cabecalhos[nome] = decodifica(msg[nome])
    partes = []
    for parte in msg.walk():
        if parte.is_multipart():
            continue
        nome = parte.get_filename()
        partes.append({
            "tipo": parte.get_content_type(),
            "charset": parte.get_content_charset() or "",
            "disposicao": (parte.get_content_disposition() or ""),
            "nome": decodifica(nome) if nome else "",
            "conteudo": base64.b64encode(parte.get_payload(decode=True) or b"").decode(),
        })
    return {"remetente": envelope.mail_from, "destinatarios": envelope.rcpt_tos,
            "cabecalhos": cabecalhos, "partes": partes}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--pasta", required=True)
    p.add_argument("--modo", choices=["starttls", "smtps", "semtls"], required=True)
    p.add_argument("--certificado")
    p.add_argument("--chave")
    p.add_argument("--usuario", required=True)
    p.add_argument("--senha", required=True)
    a = p.parse_args()

    gravador = Gravador(a.pasta)

    def autentica(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == a.usuario
              and auth_data.password.decode() == a.senha)
        # Under SMTPS the whole connection is TLS, which the library does not see.
        gravador.evento("AUTH %s %s %s" % (mechanism,
                                           "TLS" if session.ssl is not None or a.modo == "smtps"
                                           else "CLARO",
                                           "ACEITO" if ok else "RECUSADO"))
        # handled=False: the library answers 535 itself on a refusal.
        return AuthResult(success=ok, handled=False)

    contexto = None
    if a.modo != "semtls":
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexto.load_cert_chain(a.certificado, a.chave)

    def fabrica():
        kwargs = dict(authenticator=autentica, auth_required=True,
                      auth_require_tls=(a.modo == "starttls"), hostname="smtp.teste")
        if a.modo == "starttls":
            kwargs.update(tls_context=contexto, require_starttls=True)
        return SMTP(gravador, **kwargs)

    async def inicia():
        servidor = await asyncio.get_running_loop().create_server(
            fabrica, "127.0.0.1", 0, ssl=contexto if a.modo == "smtps" else None)
        print(servidor.sockets[0].getsockname()[1], flush=True)
        async with servidor:
            await servidor.serve_forever()

    # The test ends the server by closing its standard input.
    async def espera_fim():
        await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)

    async def tudo():
        tarefa = asyncio.create_task(inicia())
        await espera_fim()
        tarefa.cancel()

    asyncio.run(tudo())


if __name__ == "__main__":
    main()
