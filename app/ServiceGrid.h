#pragma once
// The main window's grid of the patient's services: the list's columns with the lookup names,
// columns kept at fixed proportions of the width, the row count under the service column, the
// navigator, and the grid's keys (Enter and Tab row by row, Tab off the last row leaves, Delete
// asks before it deletes).
#include <QWidget>

#include <functional>
#include <memory>

class ClientDataSet;
class DataSetModel;
class QLabel;
class QTableView;
struct Messages;
namespace Ui {
class ServiceGrid;
}

class ServiceGrid : public QWidget
{
public:
    // The lookup lists that turn the list's codes into names.
    struct Lookups
    {
        ClientDataSet& serviceTypes;
        ClientDataSet& places;
        ClientDataSet& staff;
    };
    // How the window runs what the grid does: handle for keys and row changes, press for the
    // navigator's buttons (ignored while another action runs); addRow is the window's Add item.
    struct Actions
    {
        std::function<void(std::function<void()>)> handle;
        std::function<void(std::function<void()>)> press;
        std::function<void()> addRow;
    };

    // The grid's controls; the list and what the grid does come with attach.
    explicit ServiceGrid(QWidget* parent = nullptr);
    ~ServiceGrid() override;
    // Shows the list with its lookup names and runs the grid's actions through the window's.
    void attach(ClientDataSet& list, const Lookups& lookups, Messages& messages, Actions actions);

    QTableView* view() const { return m_view; }
    // Asks the delete question and deletes the current row on yes.
    void deleteRow();

private:
    void layOutColumns();
    void updateFooter();

    std::unique_ptr<Ui::ServiceGrid> m_ui;
    ClientDataSet* m_list = nullptr;
    Messages* m_messages = nullptr;
    Actions m_actions;
    DataSetModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QLabel* m_footer = nullptr;
};
