/*
 * Opens the accounting connection through a caller-supplied factory and turns every outcome into a
 * LoginState for the main window. Thrown errors never leave this code; they are recorded as
 * failures that show the login message.
 */
#include "accounting/connection.h"

#include "common/error.h"

namespace brovan::core {

namespace {

// Reads the field from the profile's first row, or returns empty text when the profile has no
// rows. The column itself is required through requireField.
QString profileText(const Table& profile, const QString& field)
{
    const int index = profile.requireField(field);
    return profile.rowCount() > 0 ? profile.value(0, index).toText() : QString();
}

} // namespace

LoginState checkLogin(const QString& applicationTitle, const ServerFactory& createServer)
{
    LoginState state;
    try {
        // The server is kept in the state before any later step, so it survives a failure further
        // on.
        state.server = createServer();
        if (!state.server->isLogin())
            return state;
        std::unique_ptr<Table> profile;
        try {
            // If the SY_PROFILE query throws, the PROFILE table is tried instead, and that table's
            // error becomes the failure.
            profile = state.server->execute(QStringLiteral("SELECT * FROM SY_PROFILE"));
        } catch (const std::exception&) {
            profile = state.server->execute(QStringLiteral("SELECT * FROM PROFILE"));
        }
        const QString company = profileText(*profile, QStringLiteral("CompanyName"));
        const QString remark = profileText(*profile, QStringLiteral("Remark"));
        state.caption = applicationTitle + QStringLiteral(" - ") + company + QStringLiteral(" [Remark: ") +
                        remark + QStringLiteral("]");
        // The build number is read last, so any earlier failure leaves it unset.
        state.buildNo = state.server->buildNo();
    } catch (const Error& e) {
        state.showLoginMessage = true;
        state.failure = e.text();
    } catch (const std::exception& e) {
        state.showLoginMessage = true;
        state.failure = QString::fromLocal8Bit(e.what());
    }
    return state;
}

} // namespace brovan::core
