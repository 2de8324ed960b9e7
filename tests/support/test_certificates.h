#pragma once

// Test certificates made with openssl.

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexaro::testing {

// Made for one test: a CA, two servers it signed (for 127.0.0.1 and for
// another name) and a self-signed one for 127.0.0.1.
class Certificates {
public:
    bool make() {
        const QString ec = QStringLiteral("ec -pkeyopt ec_paramgen_curve:prime256v1");
        // Each leaf gets an extension file marking it a non-CA server certificate with the given
        // subject alternative name, then a key and a request, then the CA's signature valid for
        // two days.
        auto leaf = [&](const QString& name, const QString& altName) {
            QFile ext(path(name + ".ext"));
            if (!ext.open(QIODevice::WriteOnly))
                return false;
            ext.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" +
                      altName.toUtf8() + "\n");
            ext.close();
            return run("req -newkey " + ec + " -nodes -keyout " + path(name + ".key") + " -out " +
                       path(name + ".csr") + " -subj /CN=" + name) &&
                   run("x509 -req -in " + path(name + ".csr") + " -CA " + path("ca.pem") +
                       " -CAkey " + path("ca.key") + " -CAcreateserial -days 2 -out " +
                       path(name + ".pem") + " -extfile " + path(name + ".ext"));
        };
        // The && chain stops at the first failing step, and the CA must exist before either leaf
        // is signed.
        return dir.isValid() &&
               run("req -x509 -newkey " + ec + " -nodes -keyout " + path("ca.key") + " -out " +
                   path("ca.pem") + " -days 2 -subj /CN=VexaroTestCA") &&
               leaf("trusted", "IP:127.0.0.1") && leaf("other", "DNS:other.invalid") &&
               run("req -x509 -newkey " + ec + " -nodes -keyout " + path("self.key") + " -out " +
                   path("self.pem") +
                   " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1");
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QSslConfiguration server(const QString& name) const {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        QFile cert(path(name + ".pem")), key(path(name + ".key"));
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        c.setLocalCertificate(QSslCertificate(cert.readAll()));
        c.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        // The server asks no certificate of its clients.
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        return c;
    }

private:
    // Waits up to thirty seconds; a timeout or a nonzero exit records a test failure with the
    // merged output and returns false.
    static bool run(const QString& arguments) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), arguments.split(' ', Qt::SkipEmptyParts));
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            ADD_FAILURE() << "openssl " << qPrintable(arguments) << ": " << p.readAll().constData();
            return false;
        }
        return true;
    }
    QTemporaryDir dir;
};

}  // namespace vexaro::testing
